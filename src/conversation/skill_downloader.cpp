#include "conversation/skill_downloader.h"

#include "support/reply_watch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QStringList>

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

SkillDownloadException timedOut()
{
    return SkillDownloadException(QStringLiteral("The download timed out."));
}

// Said after "Could not download: ", so it goes on the sentence.
SkillDownloadException cutOff()
{
    return SkillDownloadException(QStringLiteral("the connection was cut off."));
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

// Whether the body comes compressed although it was asked for as it is.
bool isCompressed(const QNetworkReply &reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    return !encoding.isEmpty() && encoding != "identity";
}

// The HTTP status of the answer, once its headers are in; 0 before.
int statusOf(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

SkillDownloader::SkillDownloader(
    WebClientMaker makeClient, std::chrono::milliseconds timeout, qint64 maxBytes, std::chrono::milliseconds totalLimit)
    : m_makeClient(makeClient ? std::move(makeClient) : defaultWebClientMaker())
    , m_timeout(timeout)
    , m_maxBytes(maxBytes)
    , m_totalLimit(totalLimit)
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
    // Asked for as it is: the length the server announces is then the length of what arrives,
    // so a body cut short shows, and no small answer inflates into a huge one. (A compressed
    // body that ends early would pass for whole once inflated.)
    request.setRawHeader("Accept-Encoding", "identity");
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(client->get(request));
    // Bounds what the client takes off the wire ahead of us, so a refused file is not read to its end.
    reply->setReadBufferSize(16 * 1024);
    ReplyWatch watch(reply.get(), m_timeout);
    // A server that sends a byte now and then never lets the per-step limit pass.
    watch.setDeadline(m_totalLimit);

    QByteArray body;
    for (;;) {
        if (watch.timedOut())
            throw timedOut();
        if (watch.pastDeadline())
            throw cutOff();
        // A refused redirect ends the reply with the redirect's own status: the refusal is the news.
        if (reply->isFinished()
            && (reply->error() == QNetworkReply::InsecureRedirectError
                || reply->error() == QNetworkReply::TooManyRedirectsError))
            throw failure(*reply);
        if (reply->bytesAvailable() > 0 || reply->isFinished()) {
            const int status = statusOf(*reply);
            if (status != 0 && status != 200)
                throw SkillDownloadException(QStringLiteral("The server answered %1.").arg(status));
            if (status == 200 && isCompressed(*reply))
                throw SkillDownloadException(QStringLiteral("The server sent the file compressed."));
        }
        body += reply->readAll();
        if (body.size() > maxBytes)
            throw SkillDownloadException(QStringLiteral("The file is larger than %1 KB.").arg(maxBytes / 1024));
        if (reply->isFinished()) {
            // A part of a file is no file: a connection that closed once the answer had begun, or
            // a body shorter than the length the server announced.
            if (reply->error() == QNetworkReply::RemoteHostClosedError && statusOf(*reply) == 200)
                throw cutOff();
            if (reply->error() != QNetworkReply::NoError || statusOf(*reply) != 200)
                throw failure(*reply);
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (announced.isValid() && body.size() < announced.toLongLong())
                throw cutOff();
            break;
        }
        co_await watch.next();
    }
    // Replaces malformed sequences, and drops the byte-order mark some editors put in front.
    QStringDecoder decoder(QStringConverter::Utf8);
    co_return decoder.decode(body);
}

} // namespace varnel
