/*
 * Supplies the default web-client maker and the timers and signal connections behind ReplyWatch.
 * Every reply signal and every timer expiry goes through wake(), which resumes the coroutine
 * parked by next() on a later turn of the event loop, at most once per await.
 */
#include "support/reply_watch.h"

#include <QNetworkAccessManager>

#include <utility>

namespace varnel {

WebClientMaker defaultWebClientMaker()
{
    return [] {
        return new QNetworkAccessManager;
    };
}

ReplyWatch::ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds timeout, Restart restart)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(timeout);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Nothing in this file clears m_timedOut, including restartTimer.
        m_timedOut = true;
        wake();
    });
    // With Restart::byCaller, activity still wakes the request but leaves the running time-out
    // alone.
    const auto activity = [this, restart] {
        if (restart == Restart::onActivity)
            m_timer.start();
        wake();
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, activity);
    connect(reply, &QNetworkReply::readyRead, this, activity);
    connect(reply, &QNetworkReply::downloadProgress, this, activity);
    connect(reply, &QNetworkReply::uploadProgress, this, activity);
    connect(reply, &QNetworkReply::encrypted, this, activity);
    connect(reply, &QNetworkReply::redirected, this, activity);
    connect(reply, &QNetworkReply::finished, this, activity);
    m_timer.start();
}

void ReplyWatch::setDeadline(std::chrono::milliseconds limit)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(limit);
    // Drops the previous deadline's handler, so calling setDeadline again does not connect a
    // second one.
    disconnect(&m_deadline, nullptr, this, nullptr);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_pastDeadline = true;
        wake();
    });
    m_deadline.start();
}

void ReplyWatch::wake()
{
    if (!m_waiting)
        return;
    // std::exchange empties m_waiting before the resume is queued, so a second signal before that
    // turn finds nothing to wake, and no handle is resumed twice.
    QMetaObject::invokeMethod(
        this, [waiting = std::exchange(m_waiting, {})] { waiting.resume(); }, Qt::QueuedConnection);
}

} // namespace varnel
