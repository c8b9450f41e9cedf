#include "runtime/error_output_tail.h"

#include "support/text_cut.h"

namespace varnel {

namespace {
// More than the tail needs, so the tail of what is kept is the tail of everything.
constexpr qsizetype keepLength = 2 * ErrorOutputTail::tailLength;
} // namespace

qsizetype ErrorOutputTail::add(QStringView piece)
{
    return addClean(m_escapes.feed(piece));
}

qsizetype ErrorOutputTail::addClean(QStringView piece)
{
    qsizetype lines = 0;
    for (const QChar c : piece) {
        if (c == u'\n' && m_afterReturn) {
            m_afterReturn = false; // the second half of a carriage return plus line feed
            continue;
        }
        m_afterReturn = c == u'\r';
        if (c == u'\n' || c == u'\r') {
            ++lines;
            if (m_lineHasText)
                m_between += u'\n';
            m_lineHasText = false;
            m_lineStart.clear();
        } else if (c.isSpace()) {
            (m_lineHasText ? m_between : m_lineStart) += c;
        } else {
            if (!m_lineHasText) {
                m_lineHasText = true;
                // Whitespace before the very first character is trimmed away.
                if (!m_kept.isEmpty())
                    m_between += m_lineStart;
                m_lineStart.clear();
            }
            if (!m_kept.isEmpty())
                m_kept += m_between;
            m_between.clear();
            m_kept += c;
        }
        keepBounded(m_kept);
        keepBounded(m_between);
        keepBounded(m_lineStart);
    }
    return lines;
}

void ErrorOutputTail::keepBounded(QString &text)
{
    // Dropped in large steps, so the copying stays linear in the output's length.
    if (text.size() > 2 * keepLength)
        text.remove(0, text.size() - keepLength);
}

QString ErrorOutputTail::tail() const
{
    // A sequence still open at the end is judged as it stands, on a copy: more may follow.
    ErrorOutputTail all = *this;
    all.addClean(all.m_escapes.finish());
    if (all.m_kept.size() <= tailLength)
        return all.m_kept;
    return QStringLiteral("…") + tailOf(all.m_kept, tailLength);
}

} // namespace varnel
