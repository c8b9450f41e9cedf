#include "runtime/claude_stream_parser.h"

#include "runtime/output_parser_json.h"
#include "support/saturating_count.h"
#include "support/terminal_escapes.h"

namespace varnel {

using namespace output_json;

namespace {

// The limit message or the error: a limit when the CLI marked it as one, or when the text reads
// as one.
AdapterEvent failure(const QString &text, bool markedLimit, const QStringList &limitPatterns)
{
    QString message = stripTerminalEscapes(text);
    if (markedLimit || containsLimitPhrase(message, limitPatterns))
        return LimitHitEvent {std::move(message)};
    return ErrorEvent {std::move(message)};
}

// The CLI marks a rate limit of the model API in fields of its own, whatever its text says.
bool marksRateLimit(const Json &object)
{
    if (isText(object, "error", "rate_limit") || isText(object, "api_error_type", "rate_limit_error"))
        return true;
    if (const Json *error = member(object, "error");
        error && error->is_object() && isText(*error, "type", "rate_limit_error"))
        return true;
    const Json *status = member(object, "api_error_status");
    return status && status->is_number() && status->get<double>() == 429;
}

bool isTrue(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// A message the CLI made up itself rather than the model's answer (an API failure it reports in
// the form of a reply, or a note of its own): never reply text.
bool isMadeUpMessage(const Json &line, const Json &message)
{
    return isTrue(line, "is_api_error_message") || isText(message, "model", "<synthetic>");
}

// Whether a made-up message reports a failure of the model API.
bool reportsApiError(const Json &line)
{
    return isTrue(line, "is_api_error_message") || nonEmptyText(line, "error").has_value();
}

QString textOfBlocks(const Json &content)
{
    QStringList parts;
    for (const Json &block : content) {
        if (block.is_object() && isText(block, "type", "text")) {
            if (auto text = nonEmptyText(block, "text"))
                parts.append(*text);
        }
    }
    return parts.join(u'\n');
}

QString errorText(const Json &object)
{
    if (const Json *error = member(object, "error")) {
        if (error->is_object()) {
            const Json *message = member(*error, "message");
            return message && !message->is_null() ? render(*message) : render(*error);
        }
        if (error->is_string() && !error->get_ref<const std::string &>().empty())
            return render(*error);
    }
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

std::optional<qint64> wholeNumber(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return countOf(object, key);
}

// The CLI's note that a request to the model API failed and is being tried again: it says no
// more than its fields, so the words are ours.
StatusEvent retryStatus(const Json &line)
{
    QString text = QStringLiteral("Retrying after an API error");
    if (const std::optional<qint64> status = wholeNumber(line, "error_status"))
        text += u' ' + QString::number(*status);
    if (const std::optional<QString> error = nonEmptyText(line, "error"))
        text += QStringLiteral(" (%1)").arg(stripTerminalEscapes(*error));
    if (const std::optional<qint64> attempt = wholeNumber(line, "attempt")) {
        text += QStringLiteral(": attempt %1").arg(*attempt);
        if (const std::optional<qint64> most = wholeNumber(line, "max_retries"))
            text += QStringLiteral(" of %1").arg(*most);
    }
    return StatusEvent {std::move(text)};
}

// The session's running totals: the CLI counts every earlier turn of a resumed session again.
std::optional<UsageEvent> usageOf(const Json &result)
{
    const Json *usage = member(result, "usage");
    if (!usage || !usage->is_object())
        return std::nullopt;
    const qint64 cacheRead = countOf(*usage, "cache_read_input_tokens");
    const qint64 input = saturatingAdd(
        saturatingAdd(countOf(*usage, "input_tokens"), countOf(*usage, "cache_creation_input_tokens")), cacheRead);
    const qint64 output = countOf(*usage, "output_tokens");
    const std::optional<double> cost = realOrNull(result, "total_cost_usd");
    if (input == 0 && output == 0 && (!cost || *cost == 0.0))
        return std::nullopt;
    return UsageEvent {input, cacheRead, output, cost, true, textOrNull(result, "session_id")};
}

// This turn's own figures, summed over the models it used.
std::optional<UsageEvent> turnUsageOf(const Json &perModel)
{
    if (!perModel.is_object())
        throw WrongJsonKind("model_usage_since_last_result is not an object");
    UsageEvent usage;
    for (const auto &[model, figures] : perModel.items()) {
        if (!figures.is_object())
            throw WrongJsonKind("a model's usage is not an object");
        const qint64 cacheRead = countOf(figures, "cacheReadInputTokens");
        const qint64 input = saturatingAdd(
            saturatingAdd(countOf(figures, "inputTokens"), countOf(figures, "cacheCreationInputTokens")), cacheRead);
        usage.inputTokens = saturatingAdd(usage.inputTokens, input);
        usage.cachedInputTokens = saturatingAdd(usage.cachedInputTokens, cacheRead);
        usage.outputTokens = saturatingAdd(usage.outputTokens, countOf(figures, "outputTokens"));
        if (const std::optional<double> cost = realOrNull(figures, "costUSD"))
            usage.costUsd = usage.costUsd.value_or(0.0) + *cost;
    }
    if (usage.inputTokens == 0 && usage.outputTokens == 0 && (!usage.costUsd || *usage.costUsd == 0.0))
        return std::nullopt;
    return usage;
}

} // namespace

ClaudeStreamParser::ClaudeStreamParser(const QStringList &limitPatterns)
    : m_limitPatterns(lowerCasedPatterns(limitPatterns))
{ }

std::vector<AdapterEvent> ClaudeStreamParser::close()
{
    std::vector<AdapterEvent> events = LineOutputParser::close();
    // The CLI reported an API failure as a message and ended without its result line: that
    // failure is how the run ended.
    if (!m_endingReported && m_apiError) {
        m_endingReported = true;
        events.push_back(failure(m_apiError->text, m_apiError->rateLimit, m_limitPatterns));
        m_apiError.reset();
    }
    return events;
}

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
    if (!decoded) {
        // Some CLI versions print their limit notice as a bare line among the JSON.
        if (containsLimitPhrase(trimmed, m_limitPatterns))
            return {LimitHitEvent {stripTerminalEscapes(trimmed)}};
        return {};
    }
    const Json &object = *decoded;
    if (!object.is_object())
        return {};

    const std::optional<QString> type = textOrNull(object, "type");
    std::vector<AdapterEvent> events;
    if (type == u"system") {
        if (isText(object, "subtype", "init")) {
            if (auto model = nonEmptyText(object, "model"))
                events.emplace_back(ModelInfoEvent {*model});
        } else if (isText(object, "subtype", "api_retry")) {
            events.emplace_back(retryStatus(object));
        }
    } else if (type == u"stream_event") {
        const Json *event = member(object, "event");
        if (!event || !event->is_object())
            return {};
        if (isText(*event, "type", "content_block_delta")) {
            const Json *delta = member(*event, "delta");
            if (delta && delta->is_object() && isText(*delta, "type", "text_delta")) {
                if (auto text = nonEmptyText(*delta, "text")) {
                    m_deltasSeen = true;
                    events.emplace_back(TextChunkEvent {*text});
                }
            }
        } else if (isText(*event, "type", "content_block_start")) {
            const Json *block = member(*event, "content_block");
            if (block && block->is_object() && isText(*block, "type", "tool_use")) {
                std::optional<QString> id = textOrNull(*block, "id");
                const std::optional<QString> name = textOrNull(*block, "name");
                if (id)
                    m_announcedTools.insert(*id);
                events.emplace_back(
                    ToolActivityEvent {std::move(id), name.value_or(QStringLiteral("tool")), {}, false});
            }
        }
    } else if (type == u"assistant") {
        const Json *message = member(object, "message");
        const Json *content = message && message->is_object() ? member(*message, "content") : nullptr;
        if (!content || !content->is_array())
            return {};
        if (isMadeUpMessage(object, *message)) {
            // Not the agent's answer: an API failure becomes the run's error or limit, reported
            // with the result line (or at the end, should that never come).
            QString text = textOfBlocks(*content);
            if (reportsApiError(object))
                m_apiError = ApiError {text.isEmpty() ? errorText(object) : text, marksRateLimit(object)};
            m_madeUpText = std::move(text);
            m_deltasSeen = false;
            return {};
        }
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
        m_deltasSeen = false;
    } else if (type == u"user") {
        const Json *message = member(object, "message");
        const Json *content = message && message->is_object() ? member(*message, "content") : nullptr;
        if (!content || !content->is_array())
            return {};
        for (const Json &block : *content) {
            if (block.is_object() && isText(block, "type", "tool_result"))
                events.emplace_back(ToolActivityEvent {{}, QStringLiteral("tool_result"), {}, true});
        }
    } else if (type == u"result") {
        std::optional<QString> result = textOrNull(object, "result");
        std::optional<QString> session = textOrNull(object, "session_id");
        // This turn's own share where the line gives it, else the session's totals.
        const Json *perModel = member(object, "model_usage_since_last_result");
        std::optional<UsageEvent> usage = usageOf(object);
        if (perModel && !perModel->is_null()) {
            std::optional<UsageEvent> own = turnUsageOf(*perModel);
            if (usage) {
                if (!own)
                    own = UsageEvent {};
                own->runningTotals = UsageEvent::Totals {
                    usage->inputTokens, usage->cachedInputTokens, usage->outputTokens, usage->costUsd};
                own->sessionId = usage->sessionId;
            }
            usage = own;
        }
        const std::optional<ApiError> apiError = std::exchange(m_apiError, std::nullopt);
        const std::optional<QString> madeUpText = std::exchange(m_madeUpText, std::nullopt);
        // A result that only repeats a made-up failure message is that failure, not an answer.
        const bool failed = isTrue(object, "is_error") || (apiError && result == apiError->text);
        m_endingReported = true;
        if (usage)
            events.emplace_back(*usage);
        if (failed) {
            const QString message = result && !result->isEmpty() ? *result
                : apiError                                       ? apiError->text
                                                                 : errorText(object);
            const bool limit = marksRateLimit(object) || (apiError && apiError->rateLimit);
            events.push_back(failure(message, limit, m_limitPatterns));
        } else {
            // A result that only repeats the CLI's own note is no answer of the agent either.
            if (madeUpText && result == madeUpText)
                result.reset();
            events.emplace_back(DoneEvent {std::move(session), std::move(result)});
        }
    } else if (type == u"error") {
        events.push_back(failure(errorText(object), marksRateLimit(object), m_limitPatterns));
    }
    return events;
}

} // namespace varnel
