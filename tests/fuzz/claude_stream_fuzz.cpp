// The Claude CLI's stream-JSON output, fed whole and in random pieces.

#include "output_parser_checks.h"
#include "runtime/builtin_providers.h"
#include "runtime/claude_stream_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList patterns = varnel::claudeProvider().limitPatterns;
    fuzzing::checkParserIgnoresCuts(
        fuzzing::bytesOf(data, size), [&] { return std::make_unique<varnel::ClaudeStreamParser>(patterns); });
    return 0;
}
