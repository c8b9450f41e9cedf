/*
 * Turns the Codex CLI's JSON event lines into adapter events, one decoded line at a time.
 * thread.started records the thread id that later usage and the DoneEvent carry, item.started
 * becomes tool activity, completed agent messages become text and error lines become status news.
 * turn.completed ends the turn with usage and then a DoneEvent, and turn.failed ends it with a
 * limit or an error. Lines that are blank, undecodable or not JSON objects yield nothing.
 */
#include "runtime/codex_json_parser.h"

#include "runtime/output_parser_json.h"
#include "support/terminal_escapes.h"

namespace varnel {

using namespace output_json;

namespace {

// A tool start for any typed item other than agent messages and reasoning; it has a detail only
// when the item's command is a string, summarized.
std::optional<ToolActivityEvent> toolStart(const Json *item)
{
    if (!item || !item->is_object())
        return std::nullopt;
    const std::optional<QString> type = textOrNull(*item, "type");
    if (!type || *type == u"agent_message" || *type == u"reasoning")
        return std::nullopt;
    std::optional<QString> id = textOrNull(*item, "id");
    std::optional<QString> detail;
    if (const Json *command = member(*item, "command"); command && command->is_string())
        detail = summarize(render(*command));
    // Command runs show as "shell"; every other item type keeps its own type as the name.
    const QString name = *type == u"command_execution" ? QStringLiteral("shell") : *type;
    return ToolActivityEvent {std::move(id), name, std::move(detail), false};
}

// The thread's running totals: a resumed thread counts its earlier turns again.
std::optional<UsageEvent> usageOf(const Json &turn, const std::optional<QString> &threadId)
{
    const Json *usage = member(turn, "usage");
    if (!usage || !usage->is_object())
        return std::nullopt;
    const qint64 input = countOf(*usage, "input_tokens");
    const qint64 output = countOf(*usage, "output_tokens");
    // A turn with neither input nor output tokens reports no usage, and no cost is ever given
    // here.
    if (input == 0 && output == 0)
        return std::nullopt;
    return UsageEvent {input, countOf(*usage, "cached_input_tokens"), output, std::nullopt, true, threadId};
}

// A non-object error is rendered whole, while an object error gives its message. A missing or null
// message gives nothing, which leaves the caller's default text.
std::optional<QString> failureText(const Json &turn)
{
    const Json *error = member(turn, "error");
    if (!error || error->is_null())
        return std::nullopt;
    if (!error->is_object())
        return render(*error);
    const Json *message = member(*error, "message");
    if (!message || message->is_null())
        return std::nullopt;
    return render(*message);
}

} // namespace

CodexJsonParser::CodexJsonParser(const QStringList &limitPatterns)
    : m_limitPatterns(lowerCasedPatterns(limitPatterns))
{ }

std::vector<AdapterEvent> CodexJsonParser::parseLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    // Once the turn is over the CLI may still print; none of it belongs to the answer.
    if (trimmed.isEmpty() || emittedDone())
        return {};
    const std::optional<Json> decoded = decode(trimmed);
    if (!decoded || !decoded->is_object())
        return {};
    const Json &object = *decoded;

    const std::optional<QString> type = textOrNull(object, "type");
    std::vector<AdapterEvent> events;
    // The thread id is kept for the usage and DoneEvent of turn.completed; a turn that completes
    // before any thread.started reports no session.
    if (type == u"thread.started") {
        if (const Json *id = member(object, "thread_id"); id && id->is_string())
            m_threadId = render(*id);
    } else if (type == u"item.started") {
        if (auto tool = toolStart(member(object, "item")))
            events.emplace_back(std::move(*tool));
    } else if (type == u"item.completed") {
        const Json *item = member(object, "item");
        if (item && item->is_object() && isText(*item, "type", "agent_message")) {
            if (auto text = nonEmptyText(*item, "text")) {
                // Each later message starts after a blank line: messages "A" then "B" arrive as
                // "A" and "\n\nB".
                events.emplace_back(TextChunkEvent {m_textSeen ? QStringLiteral("\n\n") + *text : *text});
                m_textSeen = true;
            }
        } else if (item && item->is_object() && isText(*item, "type", "error")) {
            // A problem the CLI works around (another transport, say): news, not an ending.
            if (auto message = nonEmptyText(*item, "message"))
                events.emplace_back(StatusEvent {stripTerminalEscapes(*message)});
        }
    } else if (type == u"error") {
        // The CLI retries on its own ("Reconnecting... 2/5 ..."); the turn goes on, or fails
        // with a line of its own.
        if (auto message = nonEmptyText(object, "message"))
            events.emplace_back(StatusEvent {stripTerminalEscapes(*message)});
    } else if (type == u"turn.completed") {
        // Usage, when there is any, goes out before the DoneEvent. The DoneEvent carries no result
        // text, since the answer already came as chunks.
        std::optional<UsageEvent> usage = usageOf(object, m_threadId);
        m_turnCompleted = true;
        if (usage)
            events.emplace_back(*usage);
        events.emplace_back(DoneEvent {m_threadId, std::nullopt});
    } else if (type == u"turn.failed") {
        // An empty message tells the user nothing: it counts as none.
        const QString text = stripTerminalEscapes(failureText(object).value_or(QString()));
        QString message = !text.isEmpty() ? text : QStringLiteral("Codex turn failed.");
        m_turnFailed = true;
        // Only the limit phrases decide between a limit and an error; no field of the line is
        // consulted.
        if (containsLimitPhrase(message, m_limitPatterns))
            events.emplace_back(LimitHitEvent {std::move(message)});
        else
            events.emplace_back(ErrorEvent {std::move(message)});
    }
    return events;
}

} // namespace varnel
