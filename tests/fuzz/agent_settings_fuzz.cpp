// The stored agent settings: any text decodes without failing, resolves against the built-in
// agents, and what it decodes to is stored and read back unchanged.

#include "data/agent_settings.h"
#include "fuzz_support.h"
#include "runtime/builtin_providers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzing::decodedWhole(fuzzing::bytesOf(data, size));
    const varnel::AgentSettings settings = varnel::AgentSettings::decode(text);
    const QList<varnel::ProviderConfig> builtIns
        = {varnel::claudeProvider(), varnel::codexProvider(), varnel::geminiProvider()};
    (void)settings.resolve(builtIns);
    const QString stored = settings.encode();
    const QString again = varnel::AgentSettings::decode(stored).encode();
    FUZZ_CHECK(again == stored, QStringLiteral("\"%1\" reads back as \"%2\"").arg(stored, again));
    return 0;
}
