/*
 * Maps budget periods to and from their stored names, with month the fallback both ways.
 */
#include "conversation/budget/budget_period.h"

namespace varnel {

QString budgetPeriodName(BudgetPeriod period)
{
    switch (period) {
    case BudgetPeriod::total:
        return QStringLiteral("total");
    case BudgetPeriod::month:
        // month breaks to the shared return, so a value outside the enum also names month.
        break;
    }
    return QStringLiteral("month");
}

BudgetPeriod budgetPeriodFromName(const QString &name)
{
    return name == QLatin1String("total") ? BudgetPeriod::total : BudgetPeriod::month;
}

} // namespace varnel
