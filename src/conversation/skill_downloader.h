#pragma once
// Fetches the text of one skill file over HTTPS within fixed time and size limits, after turning a
// link to a file page of the code-hosting site into the link of that file's raw content.

#include "support/message_error.h"
#include "support/reply_watch.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace varnel {

// A failed download, with the sentence the skills dialog shows.
class SkillDownloadException : public MessageError
{
public:
    using MessageError::MessageError;
};

// The code-hosting site whose file-page links are rewritten to raw-content links.
inline constexpr char16_t codeHostingWebHost[] = u"github.com";
inline constexpr char16_t codeHostingRawHost[] = u"raw.githubusercontent.com";

// The address to fetch for what the user typed: an https address with a host, a file-page link of
// the code-hosting site rewritten to its raw content; none for anything else.
[[nodiscard]] std::optional<QUrl> rawFileUrl(const QString &text);

class SkillDownloader
{
public:
    // timeout bounds each step (the connection, the answer, the silence between pieces of the
    // body), totalLimit the whole download.
    explicit SkillDownloader(WebClientMaker makeClient = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(15), qint64 maxBytes = 102400,
        std::chrono::milliseconds totalLimit = std::chrono::seconds(60));

    // The file's content decoded as UTF-8 (malformed bytes replaced), only when it arrived whole.
    // Throws SkillDownloadException.
    [[nodiscard]] QCoro::Task<QString> download(QString address) const;

    // Redirects are followed only to https addresses, and only this many.
    static constexpr int maxRedirects = 5;

private:
    WebClientMaker m_makeClient;
    std::chrono::milliseconds m_timeout;
    qint64 m_maxBytes;
    std::chrono::milliseconds m_totalLimit;
};

} // namespace varnel
