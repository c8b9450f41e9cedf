/*
 * Tests the status panel's view models against AgentStatesWorld, a prepared world of fake agents,
 * and against a clock moved by hand. Once setScope is called, StatusPanelModel reads the provider
 * status board from the scope and exposes one StatusRowList row per agent. The tests read those
 * rows by agent id and watch which signals fire as checks finish, limits are marked and refreshes
 * run. ResetCountdownModel is tested on its own with ManualClock, so its text can be stepped
 * through time with no real waiting.
 */
#include "ui/agent_states_world.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"
#include "harness/model_contract.h"

#include "app/provider_statuses_controller.h"
#include "ui/shell/view_clock.h"
#include "ui/status/reset_countdown_model.h"
#include "ui/status/status_panel_model.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::spinUntil;

namespace {

// The row's values as QML reads them.
QVariant role(const StatusRowList &rows, const QString &agentId, StatusRowList::Role role)
{
    // Finds the row by agent id because these tests do not depend on row order. A missing agent
    // adds a non-fatal failure and returns an invalid QVariant, so the caller's EXPECT fails on
    // the value.
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QModelIndex at = rows.index(i);
        if (rows.data(at, StatusRowList::AgentIdRole).toString() == agentId)
            return rows.data(at, role);
    }
    ADD_FAILURE() << "no row for " << agentId.toStdString();
    return {};
}

// Agent ids in row order, used here to count the rows.
QStringList agentIds(const StatusRowList &rows)
{
    QStringList ids;
    for (int i = 0; i < rows.rowCount(); ++i)
        ids << rows.data(rows.index(i), StatusRowList::AgentIdRole).toString();
    return ids;
}

// A view clock that moves only when told.
struct ManualClock {
    // Starts at the real current time. Tests then move it by assigning nowMs directly.
    qint64 nowMs = QDateTime::currentMSecsSinceEpoch();

    void install(AppScope &scope)
    {
        // The provider captures this pointer, so the ManualClock must outlive every model that
        // reads the view clock.
        scope.override(viewClockProvider, [this](const Ref &) {
            return std::make_shared<ViewClock>(ViewClock {[this] {
                return nowMs;
            }});
        });
    }
};

} // namespace

TEST(StatusPanelModelTest, RowsForEveryStateFromTheBoardsChecks)
{
    AgentStatesWorld agents;
    StatusPanelModel model;
    // Called while the list is still empty, before any scope is set.
    testing_support::checkModelContract(model.rows());
    model.setScope(&agents.scope());
    const StatusRowList &rows = *model.rows();
    // waitForChecks returns while relay is still being checked. That is why refreshing is true and
    // relay is in checking just below.
    agents.waitForChecks();

    // Nine rows in all; the table below checks seven of them.
    EXPECT_EQ(agentIds(rows).size(), 9);
    EXPECT_TRUE(model.refreshing()) << "relay is still being checked";
    EXPECT_EQ(model.detectedAgents(), QStringList({"aider", "goose"}));
    EXPECT_EQ(model.activeAgentId(), fakeAgentId);

    struct Expected {
        QString id;
        QString state;
        bool lit;
        bool spinning;
        bool mark;
        bool countdown;
        QString trailing;
        QString tone;
        QString version;
        QString tooltipPart;
    };
    // Only the active agent, fake, gets the agent tone and the Active text. The limited row has no
    // trailing text because its countdown takes that place. Tooltips are matched by substring
    // because they contain times.
    const Expected expected[] = {
        {"fake", "connected", true, false, true, false, "Active", "agent", "1.0.0", "fast-model: at its limit, resets"},
        {"relay", "checking", true, true, false, false, QString::fromUtf8("Checking\u2026"), "state", "", ""},
        {"missing", "notInstalled", false, false, false, false, "Not installed", "state", "",
            "\"varnel-missing-cli\" was not found on PATH."},
        {"signin", "loginRequired", false, false, false, false, "Sign in needed", "state", "2.3.1",
            "Run \"signin-cli\" in a terminal and log in."},
        {"limited", "limitReached", false, false, false, true, "", "state", "2.3.1", "big-model: at its limit, resets"},
        {"budget", "overBudget", false, false, false, false, "Budget reached", "state", "2.3.1",
            "Varnel budget: $5 of $5 this month"},
        {"claude", "disabled", false, false, false, false, "Disabled", "state", "", "Checked "},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.id.toStdString());
        EXPECT_EQ(role(rows, e.id, StatusRowList::StateRole).toString(), e.state);
        EXPECT_EQ(role(rows, e.id, StatusRowList::LitRole).toBool(), e.lit);
        EXPECT_EQ(role(rows, e.id, StatusRowList::SpinningRole).toBool(), e.spinning);
        EXPECT_EQ(role(rows, e.id, StatusRowList::ModelLimitMarkRole).toBool(), e.mark);
        EXPECT_EQ(role(rows, e.id, StatusRowList::HasCountdownRole).toBool(), e.countdown);
        EXPECT_EQ(role(rows, e.id, StatusRowList::TrailingTextRole).toString(), e.trailing);
        EXPECT_EQ(role(rows, e.id, StatusRowList::TrailingToneRole).toString(), e.tone);
        EXPECT_EQ(role(rows, e.id, StatusRowList::VersionRole).toString(), e.version);
        EXPECT_EQ(role(rows, e.id, StatusRowList::ActiveRole).toBool(), e.id == fakeAgentId);
        EXPECT_TRUE(role(rows, e.id, StatusRowList::TooltipRole).toString().contains(e.tooltipPart))
            << role(rows, e.id, StatusRowList::TooltipRole).toString().toStdString();
    }
    // The limited row's reset time is the board's limitedUntil value, unchanged.
    EXPECT_EQ(role(rows, "limited", StatusRowList::ResetAtRole).toLongLong(), agents.states().limitedUntil);

    // Once relay answers the full check is over: its row alone changes.
    QSignalSpy changes(model.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(model.rows(), &QAbstractItemModel::modelReset);
    agents.waitForAllChecks();
    EXPECT_FALSE(model.refreshing());
    EXPECT_EQ(role(rows, "relay", StatusRowList::StateRole).toString(), "connected");
    // The agents and their order are unchanged, so the list must announce the change with
    // dataChanged, not a reset.
    EXPECT_EQ(resets.count(), 0);
    ASSERT_GE(changes.count(), 1);
    // Every dataChanged must point at relay, the one row that changed.
    for (const auto &change : changes)
        EXPECT_EQ(change.at(0).toModelIndex().data(StatusRowList::AgentIdRole).toString(), "relay");

    // A manual refresh puts the agents back to checking, except the one whose limit is ahead;
    // asking again while it runs starts nothing new.
    const auto board = agents.scope().read(providerStatusesProvider);
    // The spy starts before refresh(). The second refresh() below, made while the first is still
    // running, must not add another on/off pair.
    QSignalSpy refreshing(&model, &StatusPanelModel::refreshingChanged);
    model.refresh();
    // The refresh starts asynchronously, so the test spins until refreshing turns true.
    ASSERT_TRUE(spinUntil([&] { return model.refreshing(); }));
    EXPECT_EQ(role(rows, "signin", StatusRowList::StateRole).toString(), "checking");
    // limited keeps limitReached because its limit time is still in the future.
    EXPECT_EQ(role(rows, "limited", StatusRowList::StateRole).toString(), "limitReached");
    model.refresh();
    ASSERT_TRUE(spinUntil([&] { return !model.refreshing(); }, std::chrono::seconds(20)));
    EXPECT_EQ(refreshing.count(), 2) << "one refresh: on, then off";
}

TEST(StatusPanelModelTest, TheActiveAgentFollowsTheOpenChatAndItsLimit)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50)});
    StatusPanelModel model;
    testing_support::checkModelContract(model.rows());
    model.setScope(&agents.scope());
    agents.waitForChecks();
    const StatusRowList &rows = *model.rows();
    ASSERT_EQ(role(rows, "fake", StatusRowList::TrailingTextRole).toString(), "Active");

    // An active agent that hits its limit shows its countdown (in semibold: still active).
    const auto board = agents.scope().read(providerStatusesProvider);
    const qint64 resetAt = QDateTime::currentSecsSinceEpoch() + 3600;
    // markLimited updates the row synchronously; the checks right after it do not spin.
    board->markLimited(fakeAgentId, resetAt);
    EXPECT_TRUE(role(rows, "fake", StatusRowList::HasCountdownRole).toBool());
    EXPECT_TRUE(role(rows, "fake", StatusRowList::ActiveRole).toBool());
    EXPECT_FALSE(role(rows, "fake", StatusRowList::ModelLimitMarkRole).toBool()) << "the agent itself is limited";

    // A model limit marked now shows the dot on any agent that is not limited itself.
    board->markModelLimited("signin", "tiny", resetAt);
    EXPECT_TRUE(role(rows, "signin", StatusRowList::ModelLimitMarkRole).toBool());
    EXPECT_TRUE(role(rows, "signin", StatusRowList::TooltipRole).toString().contains("tiny: at its limit"));
    board->markModelLimited("limited", "tiny", resetAt);
    // limited already shows its own limit, so a model limit adds no dot.
    EXPECT_FALSE(role(rows, "limited", StatusRowList::ModelLimitMarkRole).toBool());
}

TEST(StatusPanelModelTest, NoChatOpenNoAgentActive)
{
    AgentStatesWorld agents({.slowCheck = std::chrono::milliseconds(50), .openChat = false});
    StatusPanelModel model;
    testing_support::checkModelContract(model.rows());
    model.setScope(&agents.scope());
    agents.waitForChecks();
    // With no chat open no agent is active, so fake's trailing text falls back to its state label.
    EXPECT_EQ(model.activeAgentId(), "");
    EXPECT_EQ(role(*model.rows(), "fake", StatusRowList::TrailingTextRole).toString(), "Connected");
}

TEST(ResetCountdownModelTest, TheTextOverTimeWithItsOwnTimer)
{
    ViewWorld world;
    ManualClock clock;
    clock.install(world.scope());
    // resetAt is in seconds while the clock counts milliseconds. Any milliseconds below start are
    // dropped when the steps set the clock.
    const qint64 start = clock.nowMs / 1000;

    ResetCountdownModel countdown;
    countdown.setScope(&world.scope());
    // 3601 seconds ahead, that is 1h 0m 1s, which rounds up to the first step's 1h 1m.
    countdown.setResetAt(double(start + 3601));
    EXPECT_TRUE(countdown.timer().isActive());
    EXPECT_FALSE(countdown.timer().isSingleShot());
    // A repeating 30-second tick. The text is computed when read, so the steps can move the clock
    // by any amount.
    EXPECT_EQ(countdown.timer().interval(), 30000);

    struct Step {
        qint64 elapsedMs;
        const char *text;
    };
    // Worked through: at 1000 ms, 3600 s are left, exactly 1h 0m. At 61000 ms, 3540 s are left,
    // which is 59m. At 3600500 ms, 500 ms are left and show 0m. From 3601000 ms on, nothing is
    // left.
    const Step steps[] = {
        {0, "resets in 1h 1m"},
        {1000, "resets in 1h 0m"},
        {30000, "resets in 1h 0m"},
        {61000, "resets in 59m"},
        {3600000, "resets in 1m"},
        {3600500, "resets in 0m"},
        {3601000, "resetting\u2026"},
        {3700000, "resetting\u2026"},
    };
    QSignalSpy redraws(&countdown, &ResetCountdownModel::textChanged);
    for (const Step &step : steps) {
        clock.nowMs = (start * 1000) + step.elapsedMs;
        const qsizetype before = redraws.count();
        // What the 30-second tick does: announce the text, which is computed as it is read.
        QMetaObject::invokeMethod(const_cast<QTimer *>(&countdown.timer()), "timeout");
        // Every tick emits textChanged once, even when the text is unchanged, as between 1000 ms
        // and 30000 ms.
        EXPECT_EQ(redraws.count(), before + 1);
        EXPECT_EQ(countdown.text(), QString::fromUtf8(step.text)) << step.elapsedMs;
    }
}
