/*
 * Turns each line of the Claude CLI's stream JSON into adapter events, dispatching on the object's
 * "type": system init gives the model, stream_event deltas give live text and tool starts,
 * assistant messages give full text and tool uses, user messages give tool results, and result or
 * error lines give usage and the ending. Some state carries from line to line: the ids of tools
 * already announced, whether deltas arrived since the last assistant message, whether any text was
 * emitted, and whether a result line was seen. A line that is not JSON yields nothing unless it
 * reads as a limit notice.
 */
#include "adapters/claude_stream_parser.h"

#include "adapters/output_parser_json.h"

#include <limits>

namespace varnel {

using namespace output_json;

namespace {

// The limit message or the error, whichever the text reads as.
AdapterEvent failure(QString message, const QStringList &limitPatterns)
{
    if (containsLimitPhrase(message, limitPatterns))
        return LimitHitEvent {std::move(message)};
    return ErrorEvent {std::move(message)};
}

// Looks in this order: error.message, or the whole error object when that has no message; then a
// non-empty error string; then every element of errors joined by line feeds; then a non-empty
// top-level message. The fixed text is used only when none of these is there.
QString errorText(const Json &object)
{
    if (const Json *error = member(object, "error")) {
        if (error->is_object()) {
            const Json *message = member(*error, "message");
            // A missing or null message renders the whole error object instead, so its other
            // fields still reach the user.
            return message && !message->is_null() ? render(*message) : render(*error);
        }
        if (error->is_string() && !error->get_ref<const std::string &>().empty())
            return render(*error);
    }
    // An empty errors array falls through to the top-level message check.
    if (const Json *errors = member(object, "errors"); errors && errors->is_array() && !errors->empty()) {
        QStringList parts;
        for (const Json &element : *errors)
            parts.append(render(element));
        return parts.join(u'\n');
    }
    // An empty message tells the user nothing: it counts as none.
    if (const Json *message = member(object, "message");
        message && !message->is_null() && !(message->is_string() && message->get_ref<const std::string &>().empty()))
        return render(*message);
    return QStringLiteral("Unknown Claude CLI error");
}

// The first listed key with non-empty text wins. For example, an input with both path and command
// is summarized by its path. There is no summary for a missing, non-object or empty input, or when
// none of these keys has text.
std::optional<QString> inputSummary(const Json *input)
{
    if (!input || !input->is_object() || input->empty())
        return std::nullopt;
    for (const char *key : {"file_path", "path", "command", "pattern", "query"}) {
        if (auto text = nonEmptyText(*input, key))
            return summarize(*text);
    }
    return std::nullopt;
}

// The session's running totals: the CLI counts every earlier turn of a resumed session again.
std::optional<UsageEvent> usageOf(const Json &result)
{
    const Json *usage = member(result, "usage");
    if (!usage || !usage->is_object())
        return std::nullopt;
    const qint64 cacheRead = countOf(*usage, "cache_read_input_tokens");
    // Input counts fresh, cache-creation and cache-read tokens together, so the cached count is a
    // part of input and not an addition to it. For example, 10, 5 and 100 give an input of 115, of
    // which 100 were cached.
    const qint64 input = countOf(*usage, "input_tokens") + countOf(*usage, "cache_creation_input_tokens") + cacheRead;
    const qint64 output = countOf(*usage, "output_tokens");
    const std::optional<double> cost = realOrNull(result, "total_cost_usd");
    // A line with no tokens either way and a missing or zero cost reports no usage at all.
    if (input == 0 && output == 0 && (!cost || *cost == 0.0))
        return std::nullopt;
    return UsageEvent {input, cacheRead, output, cost, true, textOrNull(result, "session_id")};
}

// Clamps instead of wrapping. A signed sum can only overflow when a and b share a sign, so b's
// sign tells which bound was passed: max plus 1 stays max.
qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// This turn's own figures, summed over the models it used.
std::optional<UsageEvent> turnUsageOf(const Json &perModel)
{
    // This throws, and handleLine in the line parser catches it, so only this line's events are
    // lost.
    if (!perModel.is_object())
        throw WrongJsonKind("model_usage_since_last_result is not an object");
    UsageEvent usage;
    for (const auto &[model, figures] : perModel.items()) {
        if (!figures.is_object())
            throw WrongJsonKind("a model's usage is not an object");
        const qint64 cacheRead = countOf(figures, "cacheReadInputTokens");
        // Per model, input is input plus cache creation plus cache read, as in usageOf, but each
        // sum saturates.
        const qint64 input = saturatingSum(
            saturatingSum(countOf(figures, "inputTokens"), countOf(figures, "cacheCreationInputTokens")), cacheRead);
        usage.inputTokens = saturatingSum(usage.inputTokens, input);
        usage.cachedInputTokens = saturatingSum(usage.cachedInputTokens, cacheRead);
        usage.outputTokens = saturatingSum(usage.outputTokens, countOf(figures, "outputTokens"));
        // Cost stays absent until some model reports one. For example, models costing 0.25 and 0.5
        // plus one without a cost give 0.75.
        if (const std::optional<double> cost = realOrNull(figures, "costUSD"))
            usage.costUsd = usage.costUsd.value_or(0.0) + *cost;
    }
    // The same emptiness rule as usageOf: nothing to report means no usage event.
    if (usage.inputTokens == 0 && usage.outputTokens == 0 && (!usage.costUsd || *usage.costUsd == 0.0))
        return std::nullopt;
    return usage;
}

} // namespace

// The patterns are lowercased once here and then reused for every limit check.
ClaudeStreamParser::ClaudeStreamParser(const QStringList &limitPatterns)
    : m_limitPatterns(lowerCasedPatterns(limitPatterns))
{ }

// emittedText turns true once any line yields a text chunk, whichever branch produced it, and it
// never turns back.
std::vector<AdapterEvent> ClaudeStreamParser::parseLine(QStringView line)
{
    std::vector<AdapterEvent> events = dispatch(line.trimmed());
    for (const AdapterEvent &event : events) {
        if (std::holds_alternative<TextChunkEvent>(event))
            m_emittedText = true;
    }
    return events;
}

std::vector<AdapterEvent> ClaudeStreamParser::dispatch(QStringView trimmed)
{
    if (trimmed.isEmpty())
        return {};
    const std::optional<Json> decoded = decode(trimmed);
    // Text that does not decode yields nothing unless it matches a limit pattern.
    if (!decoded) {
        // Some CLI versions print their limit notice as a bare line among the JSON.
        if (containsLimitPhrase(trimmed, m_limitPatterns))
            return {LimitHitEvent {trimmed.toString()}};
        return {};
    }
    const Json &object = *decoded;
    // Valid JSON that is not an object, such as a bare array or number, is ignored.
    if (!object.is_object())
        return {};

    const std::optional<QString> type = textOrNull(object, "type");
    std::vector<AdapterEvent> events;
    // A line without a type string matches no branch and yields no events.
    if (type == u"system") {
        if (isText(object, "subtype", "init")) {
            if (auto model = nonEmptyText(object, "model"))
                events.emplace_back(ModelInfoEvent {*model});
        }
    } else if (type == u"stream_event") {
        const Json *event = member(object, "event");
        if (!event || !event->is_object())
            return {};
        if (isText(*event, "type", "content_block_delta")) {
            const Json *delta = member(*event, "delta");
            if (delta && delta->is_object() && isText(*delta, "type", "text_delta")) {
                if (auto text = nonEmptyText(*delta, "text")) {
                    // Marks that deltas arrived, so the next assistant message skips its text
                    // blocks.
                    m_deltasSeen = true;
                    events.emplace_back(TextChunkEvent {*text});
                }
            }
        } else if (isText(*event, "type", "content_block_start")) {
            const Json *block = member(*event, "content_block");
            if (block && block->is_object() && isText(*block, "type", "tool_use")) {
                std::optional<QString> id = textOrNull(*block, "id");
                const std::optional<QString> name = textOrNull(*block, "name");
                // A tool without an id is still reported, but nothing can match it later, so its
                // assistant block reports it again.
                if (id)
                    m_announcedTools.insert(*id);
                // The start carries no detail, because the input only arrives with the assistant
                // message.
                events.emplace_back(
                    ToolActivityEvent {std::move(id), name.value_or(QStringLiteral("tool")), {}, false});
            }
        }
    } else if (type == u"assistant") {
        const Json *message = member(object, "message");
        const Json *content = message && message->is_object() ? member(*message, "content") : nullptr;
        if (!content || !content->is_array())
            return {};
        // Applied only once the whole message has been read, so a bad block changes nothing.
        QSet<QString> announced = m_announcedTools;
        for (const Json &block : *content) {
            if (!block.is_object())
                continue;
            if (isText(block, "type", "text") && !m_deltasSeen) {
                // After deltas the full text repeats what they delivered already.
                if (auto text = nonEmptyText(block, "text"))
                    events.emplace_back(TextChunkEvent {*text});
            } else if (isText(block, "type", "tool_use")) {
                std::optional<QString> id = textOrNull(block, "id");
                const std::optional<QString> name = textOrNull(block, "name");
                std::optional<QString> detail = inputSummary(member(block, "input"));
                // Already reported at its start, and nothing new to say about it.
                if (id && announced.contains(*id) && !detail)
                    continue;
                if (id)
                    announced.insert(*id);
                events.emplace_back(
                    ToolActivityEvent {std::move(id), name.value_or(QStringLiteral("tool")), std::move(detail), false});
            }
        }
        m_announcedTools = std::move(announced);
        // The flag is reset for each message, so the next message's full text is shown unless new
        // deltas come before it.
        m_deltasSeen = false;
    } else if (type == u"user") {
        const Json *message = member(object, "message");
        const Json *content = message && message->is_object() ? member(*message, "content") : nullptr;
        if (!content || !content->is_array())
            return {};
        for (const Json &block : *content) {
            // Each tool_result block gives its own event, without the id of the tool it answers.
            if (block.is_object() && isText(block, "type", "tool_result"))
                events.emplace_back(ToolActivityEvent {{}, QStringLiteral("tool_result"), {}, true});
        }
    } else if (type == u"result") {
        const Json *isError = member(object, "is_error");
        // Only a JSON true marks failure; a missing field or the string "true" counts as success.
        const bool failed = isError && isError->is_boolean() && isError->get<bool>();
        std::optional<QString> result = textOrNull(object, "result");
        std::optional<QString> session = textOrNull(object, "session_id");
        // This turn's own share where the line gives it, else the session's totals.
        const Json *perModel = member(object, "model_usage_since_last_result");
        // A null field falls back to the session totals. A field that is present but not an object
        // makes turnUsageOf throw, which drops the whole line, its ending included, before
        // m_endingReported is set.
        std::optional<UsageEvent> usage = perModel && !perModel->is_null() ? turnUsageOf(*perModel) : usageOf(object);
        // This is set for failures as well, so emittedDone reports any result line, not only a
        // successful one.
        m_endingReported = true;
        // Usage is queued before the ending event.
        if (usage)
            events.emplace_back(*usage);
        if (failed) {
            // On failure an empty result falls back to the error fields: is_error with result ""
            // and error {message: "x"} reports x.
            QString message = result && !result->isEmpty() ? *result : errorText(object);
            events.push_back(failure(std::move(message), m_limitPatterns));
        } else {
            events.emplace_back(DoneEvent {std::move(session), std::move(result)});
        }
    } else if (type == u"error") {
        // An error line is reported but does not set m_endingReported.
        events.push_back(failure(errorText(object), m_limitPatterns));
    }
    return events;
}

} // namespace varnel
