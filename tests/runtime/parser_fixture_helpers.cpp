/*
 * Turns parser events into one-line JSON strings so tests can compare event lists as text, and
 * drives an OutputParser over chosen pieces. Describer is the visitor that std::visit applies to
 * each AdapterEvent alternative. describe, describeAll, describeFlags and feed build on it in that
 * order. ordered_json keeps keys in insertion order, so the dumped text is stable and matches
 * fixture lines written by hand.
 */
#include "runtime/parser_fixture_helpers.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace parser_testing {

using Json = nlohmann::ordered_json;
using namespace varnel;

namespace {

// An absent value becomes JSON null, so the key still appears instead of vanishing from the line.
Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

// Has one call operator per event type; an alternative without an overload makes std::visit fail
// to compile.
struct Describer {
    Json operator()(const TextChunkEvent &e) const { return {{"text", e.text.toStdString()}}; }
    Json operator()(const ToolActivityEvent &e) const
    {
        return {{"tool",
            {{"id", optionalText(e.id)}, {"name", e.name.toStdString()}, {"detail", optionalText(e.detail)},
                {"result", e.isResult}}}};
    }
    Json operator()(const UsageEvent &e) const
    {
        // A missing cost is written as null, while session and running below are added only when
        // present.
        Json usage = {{"input", e.inputTokens}, {"cached", e.cachedInputTokens}, {"output", e.outputTokens},
            {"cost", e.costUsd ? Json(*e.costUsd) : Json()}};
        // Shown only when set, so a turn's own figures read as they always did.
        if (e.sessionTotals)
            usage["totals"] = true;
        if (e.sessionId)
            usage["session"] = e.sessionId->toStdString();
        if (const auto &totals = e.runningTotals)
            usage["running"] = {{"input", totals->inputTokens}, {"cached", totals->cachedInputTokens},
                {"output", totals->outputTokens}, {"cost", totals->costUsd ? Json(*totals->costUsd) : Json()}};
        return {{"usage", usage}};
    }
    Json operator()(const ModelInfoEvent &e) const { return {{"model", e.model.toStdString()}}; }
    Json operator()(const DoneEvent &e) const
    {
        return {{"done", {{"session", optionalText(e.sessionId)}, {"result", optionalText(e.result)}}}};
    }
    Json operator()(const ErrorEvent &e) const { return {{"error", e.message.toStdString()}}; }
    Json operator()(const LimitHitEvent &e) const { return {{"limit", e.message.toStdString()}}; }
    Json operator()(const StatusEvent &e) const { return {{"status", e.message.toStdString()}}; }
};

} // namespace

std::string describe(const AdapterEvent &event)
{
    // dump() without an indent gives the compact single-line form, e.g. {"text":"Hi"}.
    return std::visit(Describer {}, event).dump();
}

std::vector<std::string> describeAll(const std::vector<AdapterEvent> &events)
{
    std::vector<std::string> lines;
    for (const AdapterEvent &event : events)
        lines.push_back(describe(event));
    return lines;
}

std::string describeFlags(const OutputParser &parser)
{
    return Json {{"emittedText", parser.emittedText()}, {"emittedDone", parser.emittedDone()}}.dump();
}

// Events from every addChunk come first, in order, then those from close(), then the flags line.
// close is always called, so anything the parser held back shows up in the result.
std::vector<std::string> feed(OutputParser &parser, const QStringList &pieces)
{
    std::vector<std::string> lines;
    for (const QString &piece : pieces) {
        for (std::string &line : describeAll(parser.addChunk(piece)))
            lines.push_back(std::move(line));
    }
    for (std::string &line : describeAll(parser.close()))
        lines.push_back(std::move(line));
    lines.push_back(describeFlags(parser));
    return lines;
}

// Each offset ends one piece and starts the next, e.g. "abcdef" with {2, 4} gives "ab", "cd",
// "ef". Equal offsets, or an offset of 0 or of the text's size, give empty pieces, which the
// cut-everywhere tests rely on.
QStringList cutAt(const QString &text, const std::vector<qsizetype> &offsets)
{
    QStringList pieces;
    qsizetype start = 0;
    for (const qsizetype offset : offsets) {
        pieces.append(text.sliced(start, offset - start));
        start = offset;
    }
    pieces.append(text.sliced(start));
    return pieces;
}

QString readFixture(const QString &relativePath)
{
    QFile file(QStringLiteral(TEST_FIXTURES_DIR "/") + relativePath);
    // A missing fixture throws rather than giving empty text, so no test can pass on a file that
    // is not there.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + relativePath.toStdString());
    return QString::fromUtf8(file.readAll());
}

std::vector<std::string> readLines(const QString &relativePath)
{
    std::vector<std::string> lines;
    // Lines that are only whitespace are dropped. Kept lines are not trimmed, so a "\r" before the
    // line feed stays on its line.
    for (const QString &line : readFixture(relativePath).split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.push_back(line.toStdString());
    }
    return lines;
}

} // namespace parser_testing
