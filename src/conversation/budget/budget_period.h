#pragma once
// The time a budget runs over: the calendar month in local time, or all time. Stored by name.

#include <QString>

namespace varnel {

enum class BudgetPeriod { month, total };

[[nodiscard]] QString budgetPeriodName(BudgetPeriod period);
// The period of that name; `month` for any other text.
[[nodiscard]] BudgetPeriod budgetPeriodFromName(const QString &name);

} // namespace varnel
