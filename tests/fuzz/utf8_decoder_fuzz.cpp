// The stream decoder: a character split between pieces comes out whole, so the text of the pieces
// is the text of the whole, and malformed bytes become replacement characters, never lost text.

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes = fuzzing::bytesOf(data, size);
    const QString whole = fuzzing::decodedWhole(bytes);
    const QString pieces = fuzzing::decodedPieces(bytes).join(QString());
    FUZZ_CHECK(whole == pieces, QStringLiteral("%1 units whole, %2 in pieces").arg(whole.size()).arg(pieces.size()));
    // Text that is valid UTF-8 reads back as it was written.
    if (bytes.isValidUtf8())
        FUZZ_CHECK(whole.toUtf8() == bytes, QStringLiteral("valid UTF-8 changed"));
    return 0;
}
