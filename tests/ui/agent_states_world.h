#pragma once
// A view world whose status board holds an agent in every state, each reached the way the app
// reaches it: real checks of the fake agent program under scripts, a stored cooldown, a used-up
// budget, and the search path.
//
//   fake    "Fake Agent"   connected (1.0.0); its model "fast-model" at its limit; models can
//                          be chosen, "fake-large" by default
//   relay   "Relay CLI"    checking: its version check takes slowCheck, or lasts until the
//                          world ends; models can be chosen, without a default
//   missing "Missing CLI"  not installed: its program is on no path
//   signin  "Sign-in CLI"  sign in needed: the sign-in check says signed out (2.3.1)
//   limited "Limited CLI"  limit reached, resetting in 90 minutes; its model "big-model" too
//   budget  "Budget CLI"   budget reached: $5 of a $5 monthly budget used on an API key
//   claude, codex, gemini  disabled (the world's built-ins)
// and "aider" and "goose" as programs on the search path. A project with one chat, open in the
// workspace, answered by fake.

#include "ui/view_world.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace view_testing {

struct AgentStates {
    QString chatId;
    // Seconds since 1970.
    qint64 limitedUntil = 0;
    qint64 fastModelUntil = 0;
    qint64 bigModelUntil = 0;
};

class AgentStatesWorld
{
public:
    struct Options {
        // Without one relay is still checking when the test ends, however slowly the test runs.
        std::optional<std::chrono::milliseconds> slowCheck {};
        // Open the chat in the workspace.
        bool openChat = true;
    };
    explicit AgentStatesWorld(Options options);
    AgentStatesWorld()
        : AgentStatesWorld(Options {})
    { }
    ~AgentStatesWorld();

    [[nodiscard]] ViewWorld &world() { return m_world; }
    [[nodiscard]] varnel::AppScope &scope() { return m_world.scope(); }
    [[nodiscard]] const AgentStates &states() const { return m_states; }

    // Waits until every agent but relay has its checked status (relay stays checking).
    void waitForChecks();
    // Lets relay's check answer when it is held, and waits until the board's full check, relay's
    // included, has finished.
    void waitForAllChecks();

private:
    // Lets a held check of relay answer and waits until the board's check has finished.
    void letRelayAnswer();

    ViewWorld m_world;
    std::optional<QByteArray> m_savedPath;
    // Relay's check ends when this file appears.
    QString m_releaseCheck;
    AgentStates m_states;
};

} // namespace view_testing
