#include "models/output_format.h"

namespace varnel {

QString outputFormatWireValue(OutputFormat format)
{
    switch (format) {
    case OutputFormat::streamJson:
        return QStringLiteral("stream-json");
    case OutputFormat::codexJson:
        return QStringLiteral("codex-json");
    case OutputFormat::plain:
        break;
    }
    return QStringLiteral("plain");
}

OutputFormat outputFormatFromWireValue(const QString &text)
{
    for (OutputFormat format : allOutputFormats) {
        if (outputFormatWireValue(format) == text)
            return format;
    }
    return OutputFormat::plain;
}

} // namespace varnel
