// The plain-text parser over any output, fed whole and in random pieces.

#include "output_parser_checks.h"
#include "runtime/plain_text_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes = fuzzing::bytesOf(data, size);
    auto whole = std::make_unique<varnel::PlainTextParser>();
    auto cut = std::make_unique<varnel::PlainTextParser>();
    (void)parser_testing::feed(*whole, {fuzzing::decodedWhole(bytes)});
    (void)parser_testing::feed(*cut, fuzzing::decodedPieces(bytes));
    return 0;
}
