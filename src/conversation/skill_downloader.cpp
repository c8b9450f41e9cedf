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
    : m_makeClient(makeClient ? std::move(makeClient) : defaultWebClientMaker())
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
    // The size limit below counts inflated bytes and stops the reading at once, which bounds a
    // compressed body better than the client's own ratio test, and says why.
    request.setDecompressedSafetyCheckThreshold(-1);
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
