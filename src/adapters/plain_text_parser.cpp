#include "adapters/plain_text_parser.h"

#include <QRegularExpression>

namespace varnel {

namespace {

const QRegularExpression &escapeSequence()
{
    // Control sequences, operating-system commands ended by the bell, and two-character escapes.
    static const QRegularExpression pattern(QStringLiteral(R"(\x1B(?:\[[0-?]*[ -/]*[@-~]|\][^\x07]*\x07|[@-Z\\-_]))"));
    return pattern;
}

// An unfinished sequence longer than this is not waited for: it is judged as it stands.
constexpr qsizetype maxHeld = 4096;

bool inRange(QChar c, char16_t low, char16_t high)
{
    return c.unicode() >= low && c.unicode() <= high;
}

// Where the part of the text starts that could still change meaning with the next piece: an
// escape sequence whose end has not arrived, or a final carriage return that may be followed by
// a line feed. -1 when everything can be judged now.
qsizetype unfinishedTail(const QString &text)
{
    const qsizetype size = text.size();
    // An operating-system command runs to its bell; it never spans lines.
    const qsizetype command = text.lastIndexOf(u"\x1b]");
    if (command >= 0 && size - command <= maxHeld && text.indexOf(u'\x07', command) < 0
        && text.indexOf(u'\n', command) < 0)
        return command;

    const qsizetype escape = text.lastIndexOf(u'\x1b');
    if (escape >= 0 && size - escape <= maxHeld) {
        qsizetype i = escape + 1;
        if (i == size)
            return escape;
        if (text[i] == u'[') {
            ++i;
            while (i < size && inRange(text[i], 0x30, 0x3f))
                ++i;
            while (i < size && inRange(text[i], 0x20, 0x2f))
                ++i;
            if (i == size)
                return escape;
        }
    }
    if (text.endsWith(u'\r'))
        return size - 1;
    return -1;
}

} // namespace

std::vector<AdapterEvent> PlainTextParser::addChunk(const QString &piece)
{
    QString text = std::exchange(m_held, QString()) + piece;
    const qsizetype tail = unfinishedTail(text);
    if (tail >= 0) {
        m_held = text.sliced(tail);
        text.truncate(tail);
    }
    return emit(std::move(text));
}

std::vector<AdapterEvent> PlainTextParser::close()
{
    return emit(std::exchange(m_held, QString()));
}

std::vector<AdapterEvent> PlainTextParser::emit(QString text)
{
    text.remove(escapeSequence());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Whitespace before the first text is dropped; after it, it keeps paragraphs apart.
    if (text.isEmpty() || (!m_emitted && text.trimmed().isEmpty()))
        return {};
    m_emitted = true;
    std::vector<AdapterEvent> events;
    events.emplace_back(TextChunkEvent {std::move(text)});
    return events;
}

} // namespace varnel
