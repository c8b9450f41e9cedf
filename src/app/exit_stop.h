#pragma once
// What the window's close request does before the window goes: every chat whose turn is running is
// stopped, all at once, and given a bounded time; then whatever any agent left running is ended, so
// no agent goes on changing the user's files after the application has gone.

#include "app/scope/app_scope.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace varnel {

// How long the running chats get to stop before the window closes anyway.
inline constexpr std::chrono::milliseconds exitStopLimit {5000};
// How long the work the scope keeps (a status check under way, a restore-point clean-up, a settings
// write) gets to end once the agents are stopped. With their children gone such tasks end within
// moments on a quiet machine, but a busy one may take seconds; one left suspended when the loop
// stops is never freed, nor its work finished.
inline constexpr std::chrono::milliseconds exitSettleLimit {5000};

// Waits until every task the scope keeps has ended, also those that the ending ones start (the
// status checks that a late read of the agent settings starts), and answers as soon as the last
// one has; gives up at `limit` whatever is still running. Swallows every failure.
QCoro::Task<> settleOnExit(AppScope &scope, std::chrono::milliseconds limit);

// Stops every chat in the streaming set, waits for them at most `limit`, then runs `endLeftovers`
// (the process trees still alive). Swallows every failure and always ends: the window always closes.
QCoro::Task<> stopAgentsOnExit(
    AppScope &scope, std::chrono::milliseconds limit, std::function<QCoro::Task<>()> endLeftovers);

} // namespace varnel
