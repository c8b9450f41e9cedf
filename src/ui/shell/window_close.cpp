#include "ui/shell/window_close.h"

#include "app/data_providers.h"
#include "app/exit_stop.h"
#include "data/app_database.h"
#include "platform/child_process.h"
#include "support/guard.h"
#include "support/spawn.h"

namespace varnel {

WindowClose::WindowClose(
    AppScope &scope, QQuickWindow *window, QQuickItem *views, std::function<void()> answer, QObject *parent)
    : QObject(parent)
    , m_scope(scope)
    , m_window(window)
    , m_views(views)
    , m_answer(std::move(answer))
{ }

void WindowClose::request()
{
    if (m_requested)
        return;
    m_requested = true;
    if (m_window)
        m_window->hide();
    if (m_views) {
        // Out of the window now, destroyed once the event that asked (a click in them, say) is
        // over: from here on no reply's text reaches a view.
        m_views->setVisible(false);
        m_views->setParentItem(nullptr);
        m_views->deleteLater();
    }
    spawn(_cleanUp());
}

QCoro::Task<> WindowClose::_cleanUp()
{
    const Guard guard(this);
    AppScope &scope = m_scope;
    co_await stopAgentsOnExit(scope, exitStopLimit, &platform::killAllTrees);
    co_await settleOnExit(scope, exitSettleLimit);
    co_await closeDatabaseOnExit(scope);
    if (!guard)
        co_return;
    m_answered = true;
    // The window always closes: a request is never turned down.
    if (m_answer)
        m_answer();
    Q_EMIT done();
}

QCoro::Task<> closeDatabaseOnExit(AppScope &scope)
{
    try {
        if (!scope.exists(databaseProvider))
            co_return;
        const std::shared_ptr<AppDatabase> database = scope.read(databaseProvider);
        co_await database->close();
    } catch (...) {
        // Nothing here may keep the window open.
    }
}

} // namespace varnel
