// The splitter of command lines the user types: whatever it reads, the joined words read back the same.

#include "fuzz_support.h"
#include "runtime/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = fuzzing::decodedWhole(fuzzing::bytesOf(data, size));
    const QStringList words = varnel::splitArgs(line);
    const QString joined = varnel::joinArgs(words);
    FUZZ_CHECK(varnel::splitArgs(joined) == words,
        QStringLiteral("%1 words, joined as \"%2\", read back differently").arg(words.size()).arg(joined));
    return 0;
}
