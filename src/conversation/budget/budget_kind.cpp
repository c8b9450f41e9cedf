/*
 * Maps budget kinds to and from their stored names, with usd the fallback both ways.
 */
#include "conversation/budget/budget_kind.h"

namespace varnel {

QString budgetKindName(BudgetKind kind)
{
    switch (kind) {
    case BudgetKind::tokens:
        return QStringLiteral("tokens");
    case BudgetKind::usd:
        // usd breaks to the shared return, so a value outside the enum also names usd.
        break;
    }
    return QStringLiteral("usd");
}

BudgetKind budgetKindFromName(const QString &name)
{
    return name == QLatin1String("tokens") ? BudgetKind::tokens : BudgetKind::usd;
}

} // namespace varnel
