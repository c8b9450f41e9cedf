/*
 * Keeps a session's last totals as a small JSON text and splits each reported usage into the
 * turn's own share. decode turns the stored text into the SessionUsage that usageShare takes as
 * last. usageShare returns the share for a row and the totals to keep, which encode turns back
 * into the stored text.
 */
#include "conversation/usage_share.h"

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

// Gives a non-negative integer that fits qint64. A missing, fractional, negative or too-large
// value gives none, and decode then rejects the whole text.
std::optional<qint64> countIn(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())
            ? std::nullopt
            : std::optional<qint64>(qint64(it->get<std::uint64_t>()));
    const qint64 count = it->get<qint64>();
    return count < 0 ? std::nullopt : std::optional<qint64>(count);
}

} // namespace

QString SessionUsage::encode() const
{
    // ordered_json keeps the keys in this order. An absent cost is written as null, which decode
    // accepts.
    Json object = {{"session", sessionId.toStdString()}, {"input", inputTokens}, {"cached", cachedInputTokens},
        {"output", outputTokens}, {"cost", costUsd ? Json(*costUsd) : Json()}};
    return QString::fromStdString(object.dump());
}

std::optional<SessionUsage> SessionUsage::decode(const QString &text)
{
    // Parses without exceptions. Bad JSON becomes a discarded value, which is not an object, so it
    // gives none.
    const Json object = Json::parse(text.toStdString(), nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    const auto session = object.find("session");
    const auto cost = object.find("cost");
    const auto input = countIn(object, "input");
    const auto cached = countIn(object, "cached");
    const auto output = countIn(object, "output");
    if (session == object.end() || !session->is_string() || cost == object.end()
        || !(cost->is_null() || cost->is_number()) || !input || !cached || !output)
        return std::nullopt;
    SessionUsage usage {QString::fromStdString(session->get<std::string>()), *input, *cached, *output, {}};
    if (cost->is_number())
        usage.costUsd = cost->get<double>();
    return usage;
}

UsageShare usageShare(
    const UsageEvent &reported, const std::optional<QString> &resumed, const std::optional<SessionUsage> &last)
{
    UsageEvent share = reported;
    share.runningTotals.reset();
    std::optional<SessionUsage> seen;
    // The report's own session id wins over the resumed one. The totals are the report's counts
    // when it flags them as session totals, otherwise its runningTotals.
    const std::optional<QString> session = reported.sessionId ? reported.sessionId : resumed;
    const std::optional<UsageEvent::Totals> totals = reported.sessionTotals
        ? UsageEvent::Totals {reported.inputTokens, reported.cachedInputTokens, reported.outputTokens, reported.costUsd}
        : reported.runningTotals;
    // A report without tokens says nothing of the session's totals: keep the last ones.
    if (session && totals && (totals->inputTokens > 0 || totals->outputTokens > 0))
        seen = SessionUsage {
            *session, totals->inputTokens, totals->cachedInputTokens, totals->outputTokens, totals->costUsd};
    if (reported.sessionTotals) {
        // E.g. kept input 1000 for session s, s resumed, reported total 1500: the share is 500. A
        // report of 800 went down, so all 800 is the share. Cost is subtracted only when both
        // sides have one.
        const bool continued = resumed && last && last->sessionId == *resumed;
        const bool wentDown = continued
            && (reported.inputTokens < last->inputTokens || reported.cachedInputTokens < last->cachedInputTokens
                || reported.outputTokens < last->outputTokens
                || (reported.costUsd && last->costUsd && *reported.costUsd < *last->costUsd));
        if (continued && !wentDown) {
            share.inputTokens -= last->inputTokens;
            share.cachedInputTokens -= last->cachedInputTokens;
            share.outputTokens -= last->outputTokens;
            if (reported.costUsd && last->costUsd)
                share.costUsd = *reported.costUsd - *last->costUsd;
        }
        // From here the share counts one turn, whichever branch ran.
        share.sessionTotals = false;
    }
    // A share that is zero in both counts gives no row, yet seen may still replace the kept
    // totals.
    if (share.inputTokens <= 0 && share.outputTokens <= 0) {
        // Nothing used, or only a cost that no token accounts for.
        return {std::nullopt, seen};
    }
    return {share, seen};
}

} // namespace varnel
