#include "fuzz_support.h"

#include "runtime/utf8_stream_decoder.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

namespace {

// FNV-1a: any fixed hash will do, as long as a replay gets the same cut.
quint64 hashOf(QByteArrayView bytes)
{
    quint64 hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The parsers note what they skip in the debug output; millions of runs would only drown the
// fuzzer's own report in it.
struct QuietDebugOutput {
    QuietDebugOutput()
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) { });
    }
} const quietDebugOutput;

} // namespace

std::vector<QByteArrayView> randomChunks(QByteArrayView bytes)
{
    quint64 state = hashOf(bytes) | 1;
    auto next = [&state] {
        // xorshift64
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<QByteArrayView> chunks;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const quint64 roll = next();
        // Mostly small pieces, some single bytes, now and then a long one or an empty one.
        qsizetype length = 0;
        switch (roll % 8) {
        case 0:
            length = 0;
            break;
        case 1:
        case 2:
            length = 1;
            break;
        case 7:
            length = static_cast<qsizetype>((roll >> 8) % 4096);
            break;
        default:
            length = 1 + static_cast<qsizetype>((roll >> 8) % 16);
            break;
        }
        length = std::min(length, bytes.size() - at);
        chunks.push_back(bytes.sliced(at, length));
        at += length;
    }
    return chunks;
}

QStringList decodedPieces(QByteArrayView bytes)
{
    varnel::Utf8StreamDecoder decoder;
    QStringList pieces;
    for (const QByteArrayView chunk : randomChunks(bytes))
        pieces.append(decoder.decode(chunk));
    pieces.append(decoder.finish());
    return pieces;
}

QString decodedWhole(QByteArrayView bytes)
{
    varnel::Utf8StreamDecoder decoder;
    return decoder.decode(bytes) + decoder.finish();
}

void fail(const char *target, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", target, message.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzzing
