#pragma once
// What one agent run produces, in order: text, tool activity, usage, the model in use, and how the
// run ended (done, error or usage limit). Events are plain values; the listener owns them.

#include <QString>

#include <optional>
#include <variant>

namespace varnel {

// The next piece of the answer, to be appended as it is.
struct TextChunkEvent {
    QString text {};
};

// A tool started (isResult false) or a tool's result arrived (isResult true).
struct ToolActivityEvent {
    std::optional<QString> id {};
    QString name {};
    // A short one-line summary of the tool's input.
    std::optional<QString> detail {};
    bool isResult = false;
};

// Token counts as the CLI reports them; inputTokens counts all input, cached input included.
struct UsageEvent {
    qint64 inputTokens = 0;
    qint64 cachedInputTokens = 0;
    qint64 outputTokens = 0;
    std::optional<double> costUsd {};
    // The figures are the agent session's running totals (a resumed session counts its earlier
    // turns again), not this turn's own share.
    bool sessionTotals = false;
    // The agent session the figures belong to, when the output names it.
    std::optional<QString> sessionId {};

    struct Totals {
        qint64 inputTokens = 0;
        qint64 cachedInputTokens = 0;
        qint64 outputTokens = 0;
        std::optional<double> costUsd {};
    };
    // Beside a turn's own figures, the session's running totals the same output gave: they are
    // kept, so a later report of the totals alone still counts from them.
    std::optional<Totals> runningTotals {};
};

// The model the CLI says it is using.
struct ModelInfoEvent {
    QString model {};
};

// The run finished normally. sessionId is the agent's own session to resume later.
struct DoneEvent {
    std::optional<QString> sessionId {};
    std::optional<QString> result {};
};

// The run failed; the message is shown to the user.
struct ErrorEvent {
    QString message {};
};

// The agent reached its usage limit; the reset time is read from the message.
struct LimitHitEvent {
    QString message {};
};

// What the agent says about its own state while it gets nowhere (a reconnection, a retry). Shown
// while the run lasts; never part of the answer, and never counted as output that moves the run
// forward.
struct StatusEvent {
    QString message {};
};

using AdapterEvent = std::variant<TextChunkEvent, ToolActivityEvent, UsageEvent, ModelInfoEvent, DoneEvent, ErrorEvent,
    LimitHitEvent, StatusEvent>;

} // namespace varnel
