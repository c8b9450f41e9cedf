/*
 * Converts output formats to and from wire values; unknown text reads back as plain, the same text
 * plain writes.
 */
#include "models/output_format.h"

#include "models/enum_text.h"

namespace varnel {

QString outputFormatWireValue(OutputFormat format)
{
    switch (format) {
    case OutputFormat::streamJson:
        return QStringLiteral("stream-json");
    case OutputFormat::codexJson:
        return QStringLiteral("codex-json");
    // plain falls through to the shared return, which also covers any out-of-range value.
    case OutputFormat::plain:
        break;
    }
    return QStringLiteral("plain");
}

OutputFormat outputFormatFromWireValue(const QString &text)
{
    return enumFromText(allOutputFormats, outputFormatWireValue, text, OutputFormat::plain);
}

} // namespace varnel
