/*
 * Copies argv from index 1 on, replacing each argument that fails strict UTF-8 decoding with an
 * empty byte array; the decoded text serves only that check.
 */
#include "entry_arguments.h"

#include <QStringDecoder>

std::vector<QByteArray> entryArguments(int argc, const char *const *argv)
{
    std::vector<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString decoded = strict.decode(argument);
        arguments.push_back(strict.hasError() ? QByteArray() : argument);
    }
    return arguments;
}
