/*
 * Converts permission modes to and from wire values; unknown text reads back as ask.
 */
#include "models/permission_mode.h"

#include "models/enum_text.h"

namespace varnel {

QString permissionModeWireValue(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::autoEdit:
        return QStringLiteral("auto-edit");
    case PermissionMode::fullAuto:
        return QStringLiteral("full-auto");
    case PermissionMode::plan:
        return QStringLiteral("plan");
    case PermissionMode::ask:
        break;
    }
    return QStringLiteral("ask");
}

// Because ask is the fallback, a stored value such as "Plan" or "full_auto" quietly becomes ask
// instead of failing.
PermissionMode permissionModeFromWireValue(const QString &text)
{
    return enumFromText(allPermissionModes, permissionModeWireValue, text, PermissionMode::ask);
}

} // namespace varnel
