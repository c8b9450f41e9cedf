#include "adapters/line_output_parser.h"

#include "core/spawn.h"

#include <exception>

namespace varnel {

namespace {
QStringView withoutTrailingReturn(QStringView line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}
} // namespace

std::vector<AdapterEvent> LineOutputParser::addChunk(const QString &piece)
{
    // Only the new piece is searched: a long line arriving in many pieces costs linear time.
    const qsizetype lastFeed = piece.lastIndexOf(u'\n');
    if (lastFeed < 0) {
        m_buffer += piece;
        return {};
    }

    std::vector<AdapterEvent> events;
    const QStringView text(piece);
    qsizetype feed = piece.indexOf(u'\n');
    if (m_buffer.isEmpty()) {
        handleLine(withoutTrailingReturn(text.first(feed)), events);
    } else {
        m_buffer += text.first(feed);
        const QString line = std::exchange(m_buffer, QString());
        handleLine(withoutTrailingReturn(line), events);
    }
    while (feed < lastFeed) {
        const qsizetype start = feed + 1;
        feed = piece.indexOf(u'\n', start);
        handleLine(withoutTrailingReturn(text.sliced(start, feed - start)), events);
    }
    m_buffer = piece.sliced(lastFeed + 1);
    return events;
}

std::vector<AdapterEvent> LineOutputParser::close()
{
    const QString rest = std::exchange(m_buffer, QString());
    if (rest.trimmed().isEmpty())
        return {};
    std::vector<AdapterEvent> events;
    handleLine(rest, events);
    return events;
}

void LineOutputParser::handleLine(QStringView line, std::vector<AdapterEvent> &events)
{
    // A line with a value of the wrong kind loses only its own events; the lines around it,
    // the result line among them, still count.
    try {
        std::vector<AdapterEvent> lineEvents = parseLine(line);
        events.insert(
            events.end(), std::make_move_iterator(lineEvents.begin()), std::make_move_iterator(lineEvents.end()));
    } catch (...) {
        reportUnhandled(std::current_exception());
    }
}

} // namespace varnel
