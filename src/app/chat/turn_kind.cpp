/*
 * Gives the text name of each turn kind.
 */
#include "app/chat/turn_kind.h"

namespace varnel {

QString turnKindText(TurnKind kind)
{
    switch (kind) {
    case TurnKind::normal:
        return QStringLiteral("TurnKind.normal");
    case TurnKind::plan:
        return QStringLiteral("TurnKind.plan");
    case TurnKind::compact:
        return QStringLiteral("TurnKind.compact");
    }
    // Reached only for a value outside the enum. It falls back to the normal kind's text.
    return QStringLiteral("TurnKind.normal");
}

} // namespace varnel
