#pragma once
// Answers for one agent whether its CLI is installed, which version it is, whether the user is
// signed in and how it is paid for, and whether it is still inside a recorded usage-limit cooldown.

#include "models/provider_config.h"
#include "models/provider_status.h"
#include "runtime/command_runner.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace varnel {

class StatusChecker
{
public:
    // The stored cooldown reset time of a limit key, if any.
    using CooldownLookup = std::function<QCoro::Task<std::optional<qint64>>(QString key)>;
    // Seconds since 1970.
    using Clock = std::function<qint64()>;

    StatusChecker(CommandRunner runner, CooldownLookup cooldownLookup, Clock clock = systemClock(),
        std::chrono::milliseconds detectTimeout = std::chrono::seconds(10),
        std::chrono::milliseconds signInTimeout = std::chrono::seconds(15));

    // The agent's status now. A program that cannot start and a time-out become statuses; any
    // other failure of the runner (unreadable output) or of the cooldown lookup fails the check.
    // A version check that times out proves the program is there: the agent is not reported as
    // missing, only without its version and with the detail that it could not be checked.
    [[nodiscard]] QCoro::Task<ProviderStatus> check(ProviderConfigPtr config) const;

    // The agent CLIs of the scan list found on the search path that no configured agent uses yet
    // (known = the configured agents' executables), in scan-list order.
    [[nodiscard]] QCoro::Task<QStringList> scanPath(QSet<QString> known) const;

    [[nodiscard]] static Clock systemClock();

private:
    CommandRunner m_runner;
    CooldownLookup m_cooldownLookup;
    Clock m_clock;
    std::chrono::milliseconds m_detectTimeout;
    std::chrono::milliseconds m_signInTimeout;
};

// The program to start for one of the configuration's commands: the custom executable path, when
// one is set and the command starts like the run command; otherwise the command's first word.
[[nodiscard]] QString executableFor(const ProviderConfig &config, const QStringList &command);

// How the agent is paid for, from its signed-in check: an API key when one of its API-key patterns
// matches the output, else a plan; unknown when it has no such patterns.
[[nodiscard]] Billing billingOf(const ProviderConfig &config, const CommandResult &signInResult);

// The version in a detect command's output ("1.2.3-beta.4"), else its first line, else none.
[[nodiscard]] std::optional<QString> parseVersion(const QString &output);

// Whether a sign-in check's result says the user is signed in: a zero exit, and unless its output
// is a JSON object with a boolean "loggedIn", that is all it takes.
[[nodiscard]] bool isLoggedIn(const CommandResult &result);

// The first line of an output that is not blank, trimmed, cut to 117 characters and "..." when
// longer than 120; empty when there is none.
[[nodiscard]] QString firstLineOf(const QString &output);

} // namespace varnel
