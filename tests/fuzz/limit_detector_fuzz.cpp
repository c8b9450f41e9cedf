// The limit detector over any message an agent may print: the first byte picks the agent's reset
// pattern (Claude's, Codex's or none), the rest is the message. Whatever it reads, a detected time
// is what analyze reports, and a message without one gets the fallback.

#include "fuzz_support.h"
#include "runtime/builtin_providers.h"
#include "runtime/limit_detector.h"

#include <chrono>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Monday 2 March 2026, 10:00 UTC: fixed, so a replay reads the same times.
    constexpr qint64 now = 1772445600;
    constexpr std::chrono::seconds fallback {3600};
    std::optional<QString> pattern;
    if (data[0] % 3 == 0)
        pattern = varnel::claudeProvider().resetRegex;
    else if (data[0] % 3 == 1)
        pattern = varnel::codexProvider().resetRegex;
    const varnel::LimitDetector detector(pattern, fallback, [] { return now; });
    const QString text = fuzzing::decodedWhole(fuzzing::bytesOf(data + 1, size - 1));

    const std::optional<qint64> reset = detector.parseResetTime(text);
    const varnel::LimitInfo info = detector.analyze(text);
    if (reset)
        FUZZ_CHECK(!info.estimated && info.resetAt == *reset, QStringLiteral("analyze disagrees"));
    else
        FUZZ_CHECK(info.estimated && info.resetAt == now + fallback.count(), QStringLiteral("no fallback"));
    (void)detector.normalize(text);
    return 0;
}
