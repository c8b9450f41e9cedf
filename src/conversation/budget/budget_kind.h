#pragma once
// What a budget's limit counts: tokens or US dollars. Stored by name.

#include <QString>

namespace varnel {

enum class BudgetKind { tokens, usd };

[[nodiscard]] QString budgetKindName(BudgetKind kind);
// The kind of that name; `usd` for any other text.
[[nodiscard]] BudgetKind budgetKindFromName(const QString &name);

} // namespace varnel
