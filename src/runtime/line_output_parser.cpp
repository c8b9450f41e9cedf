#include "runtime/line_output_parser.h"

#include "support/spawn.h"

#include <QLocale>

#include <algorithm>
#include <exception>

namespace varnel {

namespace {

QStringView withoutTrailingReturn(QStringView line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

bool onlyStatus(const std::vector<AdapterEvent> &events)
{
    return !events.empty() && std::all_of(events.begin(), events.end(), [](const AdapterEvent &event) {
        return std::holds_alternative<StatusEvent>(event);
    });
}

} // namespace

LineOutputParser::LineOutputParser(qsizetype maxLineLength)
    : m_maxLineLength(maxLineLength)
{ }

QString LineOutputParser::droppedLineNote(qsizetype maxLineLength)
{
    // Set apart from the answer around it, so the mark stays where the line was.
    return QStringLiteral("\n\n… [An output line longer than %1 characters was left out here.]\n\n")
        .arg(QLocale::c().toString(maxLineLength));
}

std::vector<AdapterEvent> LineOutputParser::addChunk(const QString &piece)
{
    std::vector<AdapterEvent> events;
    const QStringView text(piece);
    // Only the new piece is searched: a long line arriving in many pieces costs linear time.
    qsizetype start = 0;
    for (;;) {
        const qsizetype feed = piece.indexOf(u'\n', start);
        const QStringView segment = feed < 0 ? text.sliced(start) : text.sliced(start, feed - start);
        if (m_dropping) {
            markProgress();
            if (feed >= 0) {
                m_dropping = false;
                events.emplace_back(TextChunkEvent {droppedLineNote(m_maxLineLength)});
            }
        } else if (m_buffer.size() + segment.size() > m_maxLineLength) {
            markProgress();
            m_buffer = QString();
            if (feed >= 0)
                events.emplace_back(TextChunkEvent {droppedLineNote(m_maxLineLength)});
            else
                m_dropping = true;
        } else if (feed < 0) {
            // A record on its way.
            if (!segment.isEmpty())
                markProgress();
            m_buffer += segment;
        } else if (m_buffer.isEmpty()) {
            handleLine(withoutTrailingReturn(segment), events);
        } else {
            m_buffer += segment;
            const QString line = std::exchange(m_buffer, QString());
            handleLine(withoutTrailingReturn(line), events);
        }
        if (feed < 0)
            break;
        start = feed + 1;
    }
    return events;
}

std::vector<AdapterEvent> LineOutputParser::close()
{
    if (std::exchange(m_dropping, false))
        return {TextChunkEvent {droppedLineNote(m_maxLineLength)}};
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
        // A line that only says the agent is still trying moves nothing forward.
        if (!onlyStatus(lineEvents))
            markProgress();
        events.insert(
            events.end(), std::make_move_iterator(lineEvents.begin()), std::make_move_iterator(lineEvents.end()));
    } catch (...) {
        markProgress();
        reportUnhandled(std::current_exception());
    }
}

} // namespace varnel
