// A skill file's text: whatever skill it describes is written back as a file that reads the same.

#include "conversation/skill.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzing::decodedWhole(fuzzing::bytesOf(data, size));
    const std::optional<varnel::Skill> skill = varnel::parseSkill(text, QStringLiteral("fallback"));
    if (!skill)
        return 0;
    const QString written = skill->toMarkdown();
    const std::optional<varnel::Skill> again = varnel::parseSkill(written, QStringLiteral("other"));
    FUZZ_CHECK(again == skill, QStringLiteral("the skill written as \"%1\" reads back differently").arg(written));
    return 0;
}
