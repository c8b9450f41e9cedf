#pragma once
// What the fuzz targets share: the input cut into pieces the way a stream might deliver it, and a
// check that ends the run with a message, which libFuzzer and the corpus replay both report.
//
// A target is one file, <name>_fuzz.cpp, defining LLVMFuzzerTestOneInput; its corpus lives in
// corpus/<name>/. The cut is chosen by the input's own bytes, so a replay cuts it the same way.

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

// The input as bytes.
[[nodiscard]] inline QByteArrayView bytesOf(const uint8_t *data, size_t size)
{
    return {reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)};
}

// The bytes cut into consecutive pieces of pseudo-random sizes (empty ones included), chosen by a
// hash of the bytes; together they are the bytes again.
[[nodiscard]] std::vector<QByteArrayView> randomChunks(QByteArrayView bytes);

// The bytes decoded as the agent runs decode standard output: in random chunks through the
// stream decoder, one text piece per chunk and the decoder's rest at the end.
[[nodiscard]] QStringList decodedPieces(QByteArrayView bytes);

// The bytes decoded in one go.
[[nodiscard]] QString decodedWhole(QByteArrayView bytes);

// Prints the message and aborts, so the input is kept as a crash.
[[noreturn]] void fail(const char *target, const QString &message);

} // namespace fuzzing

#define FUZZ_CHECK(condition, message)                                                                                 \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::fuzzing::fail(__FILE__, QStringLiteral("%1: %2").arg(QStringLiteral(#condition), (message)));            \
    } while (false)
