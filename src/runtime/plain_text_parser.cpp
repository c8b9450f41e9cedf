#include "runtime/plain_text_parser.h"

namespace varnel {

namespace {

// The first line's indent is kept up to this length; blank lines before the first text are not.
constexpr qsizetype longestIndent = 1024;

qsizetype firstNonSpace(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSpace())
            return i;
    }
    return -1;
}

qsizetype lastLineBreak(QStringView text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text[i] == u'\n' || text[i] == u'\r')
            return i;
    }
    return -1;
}

// The white space after the last line break, at most longestIndent of its last characters.
QString indentOf(QStringView space)
{
    QStringView indent = space.sliced(lastLineBreak(space) + 1);
    return indent.last(std::min(indent.size(), longestIndent)).toString();
}

} // namespace

std::vector<AdapterEvent> PlainTextParser::addChunk(const QString &piece)
{
    if (!piece.isEmpty())
        markProgress();
    return emit(m_escapes.feed(piece), false);
}

std::vector<AdapterEvent> PlainTextParser::close()
{
    return emit(m_escapes.finish(), true);
}

std::vector<AdapterEvent> PlainTextParser::emit(QString text, bool last)
{
    if (std::exchange(m_heldReturn, false))
        text.prepend(u'\r');
    if (!last && text.endsWith(u'\r')) {
        text.chop(1);
        m_heldReturn = true;
    }
    if (text.contains(u'\r'))
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    if (!m_emitted) {
        // Blank lines before the first text are dropped wherever the pieces were cut.
        const qsizetype start = firstNonSpace(text);
        if (start < 0) {
            m_leading = indentOf(QString(m_leading + text));
            return {};
        }
        text = indentOf(m_leading + text.first(start)) + text.sliced(start);
        m_leading.clear();
    }
    // After the first text, white space keeps paragraphs apart.
    if (text.isEmpty())
        return {};
    m_emitted = true;
    std::vector<AdapterEvent> events;
    events.emplace_back(TextChunkEvent {std::move(text)});
    return events;
}

} // namespace varnel
