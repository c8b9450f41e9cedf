// The Codex CLI's JSON event lines, fed whole and in random pieces.

#include "output_parser_checks.h"
#include "runtime/builtin_providers.h"
#include "runtime/codex_json_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList patterns = varnel::codexProvider().limitPatterns;
    fuzzing::checkParserIgnoresCuts(
        fuzzing::bytesOf(data, size), [&] { return std::make_unique<varnel::CodexJsonParser>(patterns); });
    return 0;
}
