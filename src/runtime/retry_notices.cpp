#include "runtime/retry_notices.h"

#include "runtime/output_parser.h"
#include "support/text_cut.h"

#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace varnel {

namespace {

// How the CLIs that retry on their own begin each notice: "Attempt 3 failed with status 429.
// Retrying with backoff... <the error>" or "Attempt 1 failed: <the API's message, over lines>".
bool startsNotice(const QString &line)
{
    static const QRegularExpression start(QStringLiteral(R"(^Attempt \d+ failed\b)"));
    return start.match(line).hasMatch();
}

// A frame of the stack printed after the error: nothing of it is the message.
bool isStackFrame(const QString &line)
{
    return !line.isEmpty() && line.front().isSpace() && line.trimmed().startsWith(QStringLiteral("at "));
}

} // namespace

RetryNotices::RetryNotices(QStringList limitPatterns)
    : m_lowerPatterns(lowerCasedPatterns(limitPatterns))
{ }

RetryNotices::Reading RetryNotices::add(QStringView piece)
{
    Reading reading;
    for (const QChar c : m_escapes.feed(piece)) {
        if (c == u'\n' && m_afterReturn) {
            m_afterReturn = false; // the second half of a carriage return plus line feed
            continue;
        }
        m_afterReturn = c == u'\r';
        if (c == u'\n' || c == u'\r') {
            takeLine(reading);
        } else if (m_line.size() < longestNotice) {
            m_line += c;
        }
    }
    return settle(std::move(reading));
}

RetryNotices::Reading RetryNotices::finish()
{
    Reading reading;
    const QString rest = m_escapes.finish();
    m_line += rest.first(std::min(rest.size(), std::max<qsizetype>(0, longestNotice - m_line.size())));
    if (!m_line.isEmpty())
        takeLine(reading);
    endNotice();
    return settle(std::move(reading));
}

void RetryNotices::takeLine(Reading &reading)
{
    const QString line = withoutTrailingSpace(std::exchange(m_line, QString()));
    if (startsNotice(line)) {
        endNotice();
        m_notice = line;
        m_noticeLines = 1;
        reading.statuses << (line.size() > longestStatus ? headOf(line, longestStatus - 1) + QStringLiteral("…")
                                                         : line);
    } else if (!m_notice) {
        return;
    } else if (isStackFrame(line) || m_noticeLines >= mostLines) {
        endNotice();
        return;
    } else if (!line.trimmed().isEmpty()) {
        *m_notice += u'\n' + line.trimmed();
        ++m_noticeLines;
        if (m_notice->size() > longestNotice)
            *m_notice = headOf(*m_notice, longestNotice);
    }
    if (!m_limitReported && !m_limitNotice && !m_noticeNamesLimit && containsLimitPhrase(*m_notice, m_lowerPatterns))
        m_noticeNamesLimit = true;
}

void RetryNotices::endNotice()
{
    if (m_noticeNamesLimit && !m_limitNotice)
        m_limitNotice = m_notice;
    m_notice.reset();
    m_noticeLines = 0;
    m_noticeNamesLimit = false;
}

RetryNotices::Reading RetryNotices::settle(Reading reading)
{
    // Reported once the whole piece is read: the lines that came with the one that named the
    // limit (often when it resets) are part of what the run reports.
    if (m_limitReported)
        return reading;
    if (m_limitNotice)
        reading.limit = std::exchange(m_limitNotice, std::nullopt);
    else if (m_noticeNamesLimit)
        reading.limit = *m_notice;
    m_limitReported = reading.limit.has_value();
    return reading;
}

} // namespace varnel
