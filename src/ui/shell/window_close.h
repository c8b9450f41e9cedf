#pragma once
// What the window's close request does, from the moment it comes. The window goes at once, and
// its views with it: nothing they would still do (laying out the text of a reply of a gigabyte)
// may stand between the request and the end. Then every running chat is stopped, the work the
// scope keeps is let end and the database is closed, each within its bound; then the answer, after
// which nothing is left for the process to wait for.

#include "app/scope/app_scope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace varnel {

class WindowClose : public QObject
{
    Q_OBJECT
public:
    // answer lets the window close for good; it is called once, when the clean-up has ended.
    WindowClose(AppScope &scope, QQuickWindow *window, QQuickItem *views, std::function<void()> answer,
        QObject *parent = nullptr);

    // The close request: the first starts the clean-up, a later one (a second click) waits for it.
    void request();
    [[nodiscard]] bool requested() const { return m_requested; }
    [[nodiscard]] bool answered() const { return m_answered; }

Q_SIGNALS:
    // The clean-up has ended and the answer is given.
    void done();

private:
    QCoro::Task<> _cleanUp();

    AppScope &m_scope;
    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_views;
    std::function<void()> m_answer;
    bool m_requested = false;
    bool m_answered = false;
};

// Closes the run's database once what was issued to it has run, so that its last writes and the
// folding of its log into the file happen before the answer, not while the process ends.
QCoro::Task<> closeDatabaseOnExit(AppScope &scope);

} // namespace varnel
