// The stored budgets: any text decodes without failing, and what it decodes to is stored and read
// back unchanged.

#include "conversation/budget/agent_budget.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzing::decodedWhole(fuzzing::bytesOf(data, size));
    const varnel::BudgetMap budgets = varnel::AgentBudget::decodeAll(text);
    const QString stored = varnel::AgentBudget::encodeAll(budgets);
    const QString again = varnel::AgentBudget::encodeAll(varnel::AgentBudget::decodeAll(stored));
    FUZZ_CHECK(again == stored, QStringLiteral("\"%1\" reads back as \"%2\"").arg(stored, again));
    return 0;
}
