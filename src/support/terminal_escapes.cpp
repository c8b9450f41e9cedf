#include "support/terminal_escapes.h"

namespace varnel {

namespace {

constexpr char16_t escapeChar = 0x1b;
constexpr char16_t bell = 0x07;

bool inRange(QChar c, char16_t low, char16_t high)
{
    return c.unicode() >= low && c.unicode() <= high;
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

QString TerminalEscapeFilter::feed(QStringView piece)
{
    QString out;
    out.reserve(piece.size());
    qsizetype i = 0;
    while (i < piece.size()) {
        if (m_state == State::text) {
            // Plain text is copied in runs, so a long answer costs one pass and one copy.
            qsizetype end = i;
            while (end < piece.size() && piece[end] != QChar(escapeChar) && piece[end] != QChar(bell))
                ++end;
            out += piece.sliced(i, end - i);
            i = end;
            if (end == piece.size())
                break;
        }
        take(piece[i], out);
        ++i;
    }
    return out;
}

QString TerminalEscapeFilter::feed(const QString &piece)
{
    if (m_state == State::text && !piece.contains(QChar(escapeChar)) && !piece.contains(QChar(bell)))
        return piece;
    return feed(QStringView(piece));
}

QString TerminalEscapeFilter::finish()
{
    QString out;
    switch (m_state) {
    case State::text:
        break;
    case State::escape:
    case State::control:
    case State::controlIntermediate:
        out = m_held;
        break;
    case State::command:
    case State::commandEscape:
        // The output's end ends the command as a line break would: what was held never showed.
        break;
    }
    m_held.clear();
    m_state = State::text;
    return out;
}

void TerminalEscapeFilter::abandonCommand(QString &out)
{
    // Like a two-character escape: ESC ] goes, what followed it is text.
    out += QStringView(m_held).sliced(2);
    m_held.clear();
    m_state = State::text;
}

void TerminalEscapeFilter::take(QChar c, QString &out)
{
    // At most two rounds: a character that ends a sequence that was none is read again as text.
    for (;;) {
        switch (m_state) {
        case State::text:
            if (c == QChar(escapeChar)) {
                m_held = c;
                m_state = State::escape;
            } else if (c != QChar(bell)) {
                // A bell shows nothing on a terminal; alone it is most often the end of a title
                // that a line break already ended.
                out += c;
            }
            return;
        case State::escape:
            if (c == u'[') {
                m_held += c;
                m_state = State::control;
                return;
            }
            if (c == u']') {
                m_held += c;
                m_state = State::command;
                return;
            }
            m_held.clear();
            m_state = State::text;
            if (inRange(c, u'@', u'Z') || inRange(c, u'\\', u'_'))
                return; // a two-character escape
            out += QChar(escapeChar); // an ESC that starts nothing stays
            continue;
        case State::control:
        case State::controlIntermediate:
            if (m_state == State::control && inRange(c, 0x30, 0x3f)) {
                m_held += c;
            } else if (inRange(c, 0x20, 0x2f)) {
                m_held += c;
                m_state = State::controlIntermediate;
            } else if (inRange(c, 0x40, 0x7e)) {
                m_held.clear();
                m_state = State::text;
                return;
            } else {
                out += m_held;
                m_held.clear();
                m_state = State::text;
                continue;
            }
            if (m_held.size() > longestSequence) {
                out += m_held;
                m_held.clear();
                m_state = State::text;
            }
            return;
        case State::command:
            if (c == QChar(bell)) {
                m_held.clear();
                m_state = State::text;
            } else if (isLineBreak(c)) {
                // A command never ended holds back no more than its line: the line break ends
                // it, and is text.
                m_held.clear();
                m_state = State::text;
                continue;
            } else if (c == QChar(escapeChar)) {
                m_state = State::commandEscape;
            } else {
                m_held += c;
                if (m_held.size() > longestSequence)
                    abandonCommand(out);
            }
            return;
        case State::commandEscape:
            if (c == u'\\') {
                m_held.clear();
                m_state = State::text;
                return;
            }
            if (isLineBreak(c)) {
                m_held.clear();
                m_state = State::text;
                continue;
            }
            // Another sequence starts inside: the command was none, and the new one is read.
            abandonCommand(out);
            m_held = QChar(escapeChar);
            m_state = State::escape;
            continue;
        }
    }
}

QString stripTerminalEscapes(QStringView text)
{
    if (!text.contains(QChar(escapeChar)) && !text.contains(QChar(bell)))
        return text.toString();
    TerminalEscapeFilter filter;
    QString out = filter.feed(text);
    out += filter.finish();
    return out;
}

} // namespace varnel
