#include "core/skill_downloader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <utility>

namespace varnel {

std::optional<QUrl> rawFileUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return std::nullopt;
    if (url.host() != QStringView(codeHostingWebHost))
        return url;
    // Segments stay percent-encoded, so a file name with blanks or "#" survives the rewrite.
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.front().isEmpty())
        segments.removeFirst();
    if (segments.size() <= 4 || segments.at(2) != QStringLiteral("blob"))
        return url;
    segments.removeAt(2);
    return QUrl(QStringLiteral("https://%1/%2").arg(QStringView(codeHostingRawHost), segments.join(QLatin1Char('/'))),
        QUrl::StrictMode);
}

namespace {

// Wakes the download when anything happens on its reply, and notes when nothing has happened for
// the whole time-out. The wake-up is queued, so the download never runs inside the reply's signals.
class ReplyWatch : public QObject
{
public:
    ReplyWatch(QNetworkReply *reply, std::chrono::milliseconds timeout)
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(timeout);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            wake();
        });
        const auto activity = [this] {
            m_timer.start();
            wake();
        };
        connect(reply, &QNetworkReply::metaDataChanged, this, activity);
        connect(reply, &QNetworkReply::readyRead, this, activity);
        connect(reply, &QNetworkReply::downloadProgress, this, activity);
        connect(reply, &QNetworkReply::encrypted, this, activity);
        connect(reply, &QNetworkReply::redirected, this, activity);
        connect(reply, &QNetworkReply::finished, this, activity);
        m_timer.start();
    }

    [[nodiscard]] bool timedOut() const { return m_timedOut; }

    // Awaiting it suspends the download until the next activity or the time-out.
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
    void wake()
    {
        if (!m_waiting)
            return;
        QMetaObject::invokeMethod(
            this, [waiting = std::exchange(m_waiting, {})] { waiting.resume(); }, Qt::QueuedConnection);
    }

    QTimer m_timer;
    bool m_timedOut = false;
    std::coroutine_handle<> m_waiting;
};

// Released with deleteLater: the client and its reply must outlive the signal that woke us.
struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Cuts the connection of a reply still running before releasing it.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
};

SkillDownloadException timedOut()
{
    return SkillDownloadException(QStringLiteral("The download timed out."));
}

SkillDownloadException failure(const QNetworkReply &reply)
{
    switch (reply.error()) {
    case QNetworkReply::TimeoutError:
        return timedOut();
    case QNetworkReply::SslHandshakeFailedError:
        return SkillDownloadException(QStringLiteral("The secure connection failed."));
    default:
        return SkillDownloadException(QStringLiteral("Could not connect: %1").arg(reply.errorString()));
    }
}

// The HTTP status of the answer, once its headers are in; 0 before.
int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

SkillDownloader::SkillDownloader(WebClientMaker makeClient, std::chrono::milliseconds timeout, qint64 maxBytes)
    : m_makeClient(makeClient ? std::move(makeClient) : WebClientMaker([] { return new QNetworkAccessManager; }))
    , m_timeout(timeout)
    , m_maxBytes(maxBytes)
{ }

QCoro::Task<QString> SkillDownloader::download(QString address) const
{
    const std::optional<QUrl> url = rawFileUrl(address);
    if (!url)
        throw SkillDownloadException(QStringLiteral("Enter an https:// link to a .md file."));
    // Copied, so the download does not depend on the downloader staying alive.
    const qint64 maxBytes = m_maxBytes;

    const std::unique_ptr<QNetworkAccessManager, LaterDeleter> client(m_makeClient());
    QNetworkRequest request(*url);
    // Never from https down to http, and not round in circles.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(maxRedirects);
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(client->get(request));
    // Bounds what the client takes off the wire ahead of us, so a refused file is not read to its end.
    reply->setReadBufferSize(16 * 1024);
    ReplyWatch watch(reply.get(), m_timeout);

    QByteArray body;
    for (;;) {
        if (watch.timedOut())
            throw timedOut();
        // A refused redirect ends the reply with the redirect's own status: the refusal is the news.
        if (reply->isFinished()
            && (reply->error() == QNetworkReply::InsecureRedirectError
                || reply->error() == QNetworkReply::TooManyRedirectsError))
            throw failure(*reply);
        if (reply->bytesAvailable() > 0 || reply->isFinished()) {
            const int status = statusOf(*reply);
            if (status != 0 && status != 200)
                throw SkillDownloadException(QStringLiteral("The server answered %1.").arg(status));
        }
        body += reply->readAll();
        if (body.size() > maxBytes)
            throw SkillDownloadException(QStringLiteral("The file is larger than %1 KB.").arg(maxBytes / 1024));
        if (reply->isFinished()) {
            if (reply->error() != QNetworkReply::NoError || statusOf(*reply) != 200)
                throw failure(*reply);
            break;
        }
        co_await watch.next();
    }
    // Replaces malformed sequences, and drops the byte-order mark some editors put in front.
    QStringDecoder decoder(QStringConverter::Utf8);
    co_return decoder.decode(body);
}

} // namespace varnel
