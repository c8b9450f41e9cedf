/*
 * Runs an agent's detect and sign-in commands through the injected runner, strips terminal escapes
 * from their output, and turns the results and the stored cooldown into one status. check tests in
 * a fixed order (disabled, no detect command, detect failure, not signed in, cooldown, connected),
 * and the first case that applies ends it. The free helpers read the version, the sign-in answer,
 * the billing and first lines from command output, and pick the program each command starts.
 */
#include "runtime/status_checker.h"

#include "models/limit_key.h"
#include "runtime/shell_environment.h"
#include "support/bounded_json.h"
#include "support/terminal_escapes.h"
#include "support/text_cut.h"

#include <QDateTime>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

// What the CLI printed, without the colours and cursor moves meant for a terminal: the details
// shown come from it, and the sign-in patterns are read on it.
CommandResult withoutEscapes(CommandResult result)
{
    result.stdOut = stripTerminalEscapes(result.stdOut);
    result.stdErr = stripTerminalEscapes(result.stdErr);
    return result;
}

} // namespace

StatusChecker::StatusChecker(CommandRunner runner, CooldownLookup cooldownLookup, Clock clock,
    std::chrono::milliseconds detectTimeout, std::chrono::milliseconds signInTimeout)
    : m_runner(std::move(runner))
    , m_cooldownLookup(std::move(cooldownLookup))
    , m_clock(std::move(clock))
    , m_detectTimeout(detectTimeout)
    , m_signInTimeout(signInTimeout)
{ }

StatusChecker::Clock StatusChecker::systemClock()
{
    return [] {
        return QDateTime::currentSecsSinceEpoch();
    };
}

QCoro::Task<ProviderStatus> StatusChecker::check(ProviderConfigPtr config) const
{
    // Copied now: the checker may be gone by the time a command ends.
    const CommandRunner runner = m_runner;
    const CooldownLookup cooldownLookup = m_cooldownLookup;
    const Clock clock = m_clock;
    const auto detectTimeout = m_detectTimeout;
    const auto signInTimeout = m_signInTimeout;

    // Every status carries the config's id and the clock's time at the moment it is made, not at
    // the check's start.
    auto status = [&](ProviderState state, std::optional<QString> detail = std::nullopt,
                      std::optional<QString> version = std::nullopt, Billing billing = Billing::unknown,
                      std::optional<qint64> resetAt = std::nullopt) {
        ProviderStatus made;
        made.id = config->id;
        made.state = state;
        made.version = std::move(version);
        made.resetAt = resetAt;
        made.detail = std::move(detail);
        made.checkedAt = clock();
        made.billing = billing;
        return made;
    };

    if (!config->enabled)
        co_return status(ProviderState::disabled);
    const QStringList &detectCommand = config->detectCommand;
    if (detectCommand.isEmpty())
        co_return status(ProviderState::notInstalled, QStringLiteral("No detect command configured."));

    std::optional<CommandResult> detect;
    std::optional<QString> missing;
    // A program that started and did not answer in time is there: on a loaded machine a version
    // check can take longer than its bound. The rest of the check goes on without the version.
    std::optional<QString> versionProblem;
    try {
        // The arguments are the command's words after the first; only the first word is swapped by
        // executableFor.
        detect = withoutEscapes(
            co_await runner(executableFor(*config, detectCommand), detectCommand.mid(1), detectTimeout));
    } catch (const CommandStartError &) {
        missing = QStringLiteral("\"%1\" was not found on PATH.").arg(detectCommand.first());
    } catch (const CommandTimeout &timeout) {
        versionProblem = QStringLiteral("Could not check the version: ") + timeout.message();
    }
    if (missing)
        co_return status(ProviderState::notInstalled, missing);
    // Skipped after a time-out, when detect is empty and the check goes on.
    if (detect && detect->exitCode != 0) {
        // The first non-blank line of stderr; when stderr is blank, a detect command "codex
        // --version" that exits with 2 gives "codex --version exited with 2."
        QString detail = firstLineOf(detect->stdErr);
        if (detail.isEmpty())
            // One pass over both: a "%2" inside the command's own words must stay as written.
            detail
                = QStringLiteral("%1 exited with %2.").arg(detectCommand.join(u' '), QString::number(detect->exitCode));
        co_return status(ProviderState::notInstalled, detail);
    }
    // Without a detect result there is no version; with one, parseVersion may still fall back to
    // the output's first line.
    const std::optional<QString> version = detect ? parseVersion(detect->stdOut) : std::nullopt;

    std::optional<QString> detail;
    Billing billing = Billing::unknown;
    const QStringList &signInCommand = config->authCheckCommand;
    if (signInCommand.isEmpty()) {
        detail = QStringLiteral("Login is not checked for this agent.");
    } else {
        std::optional<CommandResult> signIn;
        // A start failure or time-out of the sign-in check only becomes the detail: the agent can
        // still be reported connected.
        try {
            signIn = withoutEscapes(
                co_await runner(executableFor(*config, signInCommand), signInCommand.mid(1), signInTimeout));
        } catch (const CommandStartError &failure) {
            detail = QStringLiteral("Login check failed: ") + failure.reason();
        } catch (const CommandTimeout &) {
            detail = QStringLiteral("Login check timed out.");
        }
        if (signIn && !isLoggedIn(*signIn))
            co_return status(ProviderState::loginRequired,
                QStringLiteral("Run \"%1\" in a terminal and log in.").arg(signInCommand.first()), version);
        // Billing is read only from a sign-in check that ran and said signed in; otherwise it
        // stays unknown.
        if (signIn)
            billing = billingOf(*config, *signIn);
    }

    if (versionProblem)
        detail = detail ? *versionProblem + u'\n' + *detail : *versionProblem;

    // A reset time still ahead wins over a signed-in agent, and its status keeps only the version
    // problem and unknown billing.
    const std::optional<qint64> cooldown = co_await cooldownLookup(limitKey(config->id));
    // A reset at the current second counts as over: the agent is connected.
    if (cooldown && *cooldown > clock())
        co_return status(ProviderState::limitReached, versionProblem, version, Billing::unknown, cooldown);
    co_return status(ProviderState::connected, detail, version, billing);
}

QCoro::Task<QStringList> StatusChecker::scanPath(QSet<QString> known) const
{
    static const QStringList scanList
        = {QStringLiteral("codex"), QStringLiteral("gemini"), QStringLiteral("qwen"), QStringLiteral("aider"),
            QStringLiteral("opencode"), QStringLiteral("goose"), QStringLiteral("amp"), QStringLiteral("cursor-agent")};
    // The search path alone, without the installer folders that starting a program also tries.
    const EnvironmentMap extra = co_await ShellEnvironment::load();
    // A PATH in the extra environment, even an empty one, replaces the application's own.
    const QString searchPath
        = extra.contains(QStringLiteral("PATH")) ? extra.value(QStringLiteral("PATH")) : qEnvironmentVariable("PATH");
    QStringList found;
    for (const auto &name : scanList) {
        // Names already used by a configured agent are skipped before any file lookup.
        if (!known.contains(name) && ShellEnvironment::findOnPath(name, searchPath))
            found << name;
    }
    co_return found;
}

QString executableFor(const ProviderConfig &config, const QStringList &command)
{
    if (command.isEmpty())
        return {};
    // A custom path of only spaces counts as none.
    const QString custom = config.customExecutablePath.value_or(QString()).trimmed();
    // With run command "codex exec", a detect command "codex --version" starts the custom path;
    // one starting with "npx" does not.
    if (!custom.isEmpty() && !config.runCommand.isEmpty() && command.first() == config.runCommand.first())
        return custom;
    return command.first();
}

Billing billingOf(const ProviderConfig &config, const CommandResult &signInResult)
{
    if (config.apiKeyAuthPatterns.isEmpty())
        return Billing::unknown;
    // Both streams are joined, so a pattern may match either.
    const QString output = signInResult.stdOut + u'\n' + signInResult.stdErr;
    for (const QString &pattern : config.apiKeyAuthPatterns) {
        const QRegularExpression expression(pattern);
        // A pattern that is not a valid regular expression is skipped rather than failing the
        // check.
        if (expression.isValid() && expression.match(output).hasMatch())
            return Billing::apiKey;
    }
    return Billing::plan;
}

QString firstLineOf(const QString &output)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    constexpr qsizetype kLongest = 120;
    for (const auto &line : output.split(lineBreak)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.size() <= kLongest)
            return trimmed;
        // 117 characters plus three dots keeps the result at 120.
        return headOf(trimmed, kLongest - 3) + QStringLiteral("...");
    }
    return {};
}

std::optional<QString> parseVersion(const QString &output)
{
    // The first match anywhere wins: "tool 2.0.1 (build 7)" gives "2.0.1".
    static const QRegularExpression version(QStringLiteral(R"(\d+\.\d+(?:\.\d+)?(?:[-+][\w.]+)?)"));
    if (const auto m = version.match(output); m.hasMatch())
        return m.captured();
    const QString line = firstLineOf(output);
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

bool isLoggedIn(const CommandResult &result)
{
    if (result.exitCode != 0)
        return false;
    const QString output = result.stdOut.trimmed();
    // Plain text with a zero exit means signed in.
    if (!output.startsWith(u'{'))
        return true;
    // Text that is not JSON or nests too deep reads as discarded, which is not an object, so it
    // counts as signed in.
    const auto parsed = parseBoundedJson(output.toStdString());
    if (!parsed.is_object())
        return true;
    const auto loggedIn = parsed.find("loggedIn");
    // Only an explicit false says signed out; a missing key or a non-boolean value counts as
    // signed in.
    return loggedIn == parsed.end() || !loggedIn->is_boolean() || loggedIn->get<bool>();
}

} // namespace varnel
