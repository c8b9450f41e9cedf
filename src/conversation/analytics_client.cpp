/*
 * Builds the JSON body of one usage event and posts it over HTTP with Qt's network classes, as a
 * coroutine that swallows every failure. captureBody puts the two fixed properties first and lets
 * the caller's properties overwrite them by name. capture returns early when the id, key or base
 * address is empty; otherwise it builds the body, makes a client from the stored maker and posts
 * to the base address plus "/capture/". While the reply is unfinished and not timed out, it works
 * out how far the request has come from signals and the status attribute, and restarts the timer
 * each time that step advances.
 */
#include "conversation/analytics_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <memory>
#include <utility>

// Build settings: empty unless the build was configured with them.
#ifndef VARNEL_ANALYTICS_API_KEY
#define VARNEL_ANALYTICS_API_KEY ""
#endif
#ifndef VARNEL_ANALYTICS_BASE_URL
#define VARNEL_ANALYTICS_BASE_URL ""
#endif

namespace varnel {

// Only the kernel types "winnt" and "darwin" are renamed; any other, such as "linux", passes
// through unchanged.
QString analyticsOsName(const QString &kernelType)
{
    if (kernelType == QStringLiteral("winnt"))
        return QStringLiteral("windows");
    if (kernelType == QStringLiteral("darwin"))
        return QStringLiteral("macos");
    return kernelType;
}

// A null maker is replaced by the default one, so capture can always call m_makeClient.
AnalyticsClient::AnalyticsClient(
    QString apiKey, QString baseUrl, WebClientMaker makeClient, std::chrono::milliseconds timeout)
    : m_apiKey(std::move(apiKey))
    , m_baseUrl(std::move(baseUrl))
    , m_makeClient(makeClient ? std::move(makeClient) : defaultWebClientMaker())
    , m_timeout(timeout)
{ }

AnalyticsClient AnalyticsClient::fromBuild()
{
    // Both values come from the build macros above, so the client is fixed at compile time.
    return AnalyticsClient(QStringLiteral(VARNEL_ANALYTICS_API_KEY), QStringLiteral(VARNEL_ANALYTICS_BASE_URL));
}

QByteArray AnalyticsClient::captureBody(
    const QString &distinctId, const QString &event, const nlohmann::ordered_json &properties) const
{
    // The fixed properties go in first and ordered_json keeps that order; a caller property of the
    // same name, such as "app", replaces the value in place rather than adding a second key.
    nlohmann::ordered_json allProperties = {{"$os", analyticsOsName().toStdString()}, {"app", "varnel_desktop"}};
    for (const auto &[name, value] : properties.items())
        allProperties[name] = value;
    // dump() with no indent gives compact text, which is what the request carries.
    const nlohmann::ordered_json body = {{"api_key", m_apiKey.toStdString()}, {"event", event.toStdString()},
        {"distinct_id", distinctId.toStdString()}, {"properties", std::move(allProperties)}};
    return QByteArray::fromStdString(body.dump());
}

namespace {

// How far the request has come; each step has the whole time-out to itself.
enum class Step { connecting, sending, awaitingAnswer, reading };

} // namespace

QCoro::Task<> AnalyticsClient::capture(QString distinctId, QString event, nlohmann::ordered_json properties) const
{
    if (distinctId.isEmpty() || m_apiKey.isEmpty() || m_baseUrl.isEmpty())
        co_return;
    // Every exception, from building the JSON to making the client, is caught below, so the task
    // never throws to whoever awaits it.
    try {
        const QByteArray body = captureBody(distinctId, event, properties);
        // Nothing of the client is used after the first wait, so it may go meanwhile.
        const std::chrono::milliseconds timeout = m_timeout;
        // A new client is made for each event; it and the reply are owned by unique pointers whose
        // deleters run on every way out of the try block.
        const std::unique_ptr<QNetworkAccessManager, LaterDeleter> client(m_makeClient());
        QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/capture/")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=utf-8"));

        // Set by the handlers below and only ever turned from false to true, so the step worked
        // out from them never goes back.
        bool connected = false;
        bool sent = false;
        const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(client->post(request, body));
        ReplyWatch watch(reply.get(), timeout, ReplyWatch::Restart::byCaller);
        // The watch is the context of both connections, so they end when it is destroyed, which
        // happens before connected and sent go because it was declared after them.
        QObject::connect(reply.get(), &QNetworkReply::encrypted, &watch, [&connected] { connected = true; });
        // Counts as sent only once the whole body is reported, a total above 0 with done equal to
        // it; a total of 0 or -1 never sets it.
        QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &watch,
            [&sent](qint64 done, qint64 total) { sent = sent || (total > 0 && done == total); });

        Step step = Step::connecting;
        while (!reply->isFinished() && !watch.timedOut()) {
            // The furthest stage wins: a valid HTTP status means the answer has begun, so
            // encrypted plus a finished upload gives awaitingAnswer only until a status appears.
            const Step now = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() ? Step::reading
                : sent                                                                            ? Step::awaitingAnswer
                : connected                                                                       ? Step::sending
                                                                                                  : Step::connecting;
            // Only a move to a later step restarts the timer; with the default 6 s a stalled
            // connection ends after 6 s, while connecting then sending may take up to 12 s.
            if (now > step) {
                step = now;
                watch.restartTimer();
            }
            // The answer is read to its end and dropped.
            reply->readAll();
            // Suspends until the watch resumes the coroutine; the loop then checks again for a
            // finished reply or a time-out.
            co_await watch.next();
        }
        // Leaving cuts what is still open: the reply is aborted and the client released.
    } catch (...) {
        // Analytics never disturb the application.
    }
}

} // namespace varnel
