#pragma once
// AppScope as QML sees it: views only receive the run's scope (App.scope) and hand it to their view
// models, so the type has no name in QML; registered so that the tools know what those properties hold.

#include "app/scope/app_scope.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace varnel {

struct AppScopeForeign {
    Q_GADGET
    QML_FOREIGN(varnel::AppScope)
    QML_ANONYMOUS
};

} // namespace varnel
