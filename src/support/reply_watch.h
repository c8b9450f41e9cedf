#pragma once
// What every HTTPS client of the engine shares: a fresh web client per request, released with
// deleteLater, and a watch that wakes the waiting coroutine on any activity of its reply and notes
// when the time allowed has passed without the awaited progress.

#include <QNetworkReply>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>

class QNetworkAccessManager;

namespace varnel {

// Makes a new web client for one request; the caller owns it and releases it with deleteLater.
using WebClientMaker = std::function<QNetworkAccessManager *()>;

// The maker used when none is given: a plain client.
[[nodiscard]] WebClientMaker defaultWebClientMaker();

// Released with deleteLater: the client and its reply must outlive the signal that woke us.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Releases a reply whatever state it is in. Never through abort(): a reply whose failure is on its
// way from the network thread would fail a second time, which Qt reports as an internal error.
// Every request has a client of its own, and releasing that client cuts whatever connection the
// reply still had open.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Wakes the request when anything happens on its reply, and notes when the time-out passed since
// the timer last started. The wake-up is queued, so the request never runs inside the reply's
// signals.
class ReplyWatch : public QObject
{
public:
    enum class Restart {
        // Every activity of the reply starts the time-out again: a limit on silence.
        onActivity,
        // Only restartTimer starts it again: a limit on each step the caller names.
        byCaller,
    };

    ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds timeout, Restart restart = Restart::onActivity);

    [[nodiscard]] bool timedOut() const { return m_timedOut; }
    void restartTimer() { m_timer.start(); }

    // Also wakes the request when this long has passed since now, whatever its activity: a
    // limit on the whole request, which a server sending a byte now and then never restarts.
    void setDeadline(std::chrono::milliseconds limit);
    [[nodiscard]] bool pastDeadline() const { return m_pastDeadline; }

    // Awaiting it suspends the request until the next activity or the time-out.
    [[nodiscard]] auto next()
    {
        struct Awaiter {
            ReplyWatch *watch;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> waiting) noexcept { watch->m_waiting = waiting; }
            void await_resume() const noexcept { }
        };
        return Awaiter {this};
    }

private:
    void wake();

    QTimer m_timer;
    QTimer m_deadline;
    bool m_timedOut = false;
    bool m_pastDeadline = false;
    std::coroutine_handle<> m_waiting;
};

} // namespace varnel
