// The Codex CLI's JSON event lines, fed whole and in random pieces.

#include "adapters/codex_json_parser.h"
#include "core/builtin_providers.h"
#include "output_parser_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList patterns = varnel::codexProvider().limitPatterns;
    fuzzing::checkParserIgnoresCuts(
        fuzzing::bytesOf(data, size), [&] { return std::make_unique<varnel::CodexJsonParser>(patterns); });
    return 0;
}
