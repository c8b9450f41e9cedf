/*
 * Tests of SlashMenuModel, the list model behind the composer's slash-command menu. A fixture
 * gives the model two agents, two models and two skills, and wraps it in a
 * QAbstractItemModelTester in fatal mode, so any break of the item-model contract during a test
 * stops it. Tests drive the model with composerChanged and the composer's text, with move and
 * hover for the highlight, with close for Escape, and with pick or pickSelected, which emit picked
 * with the completion and whether it runs at once. The helpers read each row's roles, which is
 * what a delegate sees, and check them against the model's own selectedIndex.
 */
#include "ui/chat/slash_menu_model.h"

#include "harness/qt_printers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

using Kind = SlashMenuModel::Kind;

// Two of each, so that filtering by prefix ("/s", "/re", "/switch c") picks out some rows and
// drops others.
const QList<SlashAgent> slashAgents {{"streamer", "Streamer"}, {"coder", "Coder"}};
const QStringList slashModels {"m1", "m2"};
const QList<SlashSkill> slashSkills {{"review", "Review the diff"}, {"summary", "Sum up the day"}};

class SlashMenuTest : public testing::Test
{
protected:
    SlashMenuTest()
    {
        model.setAgents(slashAgents);
        model.setModels(slashModels);
        model.setSkills(slashSkills);
    }

    // Reads one role of one row through the public model interface.
    [[nodiscard]] QVariant at(int row, SlashMenuModel::Role role) const { return model.data(model.index(row), role); }
    [[nodiscard]] QStringList completions() const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << at(row, SlashMenuModel::CompletionRole).toString();
        return out;
    }
    // Returns the row whose selected role is true, or -1 when there is none, and fails the test if
    // two rows say so, so the rows and selectedIndex are checked against each other.
    [[nodiscard]] int highlighted() const
    {
        int found = -1;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (at(row, SlashMenuModel::SelectedRole).toBool()) {
                EXPECT_EQ(found, -1) << "two rows are highlighted";
                found = row;
            }
        }
        return found;
    }

    SlashMenuModel model;
    // Declared after the model, so it is built after the model and destroyed before it.
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(SlashMenuTest, EmptyUntilTheTextIsACommand)
{
    EXPECT_EQ(model.count(), 0);
    EXPECT_FALSE(model.open());
    // Before any text arrives the menu is closed and empty, with no highlight.
    EXPECT_EQ(model.selectedIndex(), -1);
    model.composerChanged(QStringLiteral("hello"));
    EXPECT_FALSE(model.open());
    model.composerChanged(QStringLiteral("/"));
    EXPECT_TRUE(model.open());
    // A bare "/" lists every command and both skills: 10 + 2 = 12 rows.
    EXPECT_EQ(model.count(), 12) << "ten commands, then the skills";
    // Once /plan has an argument after it, the menu is closed.
    model.composerChanged(QStringLiteral("/plan fix"));
    EXPECT_FALSE(model.open());
}

TEST_F(SlashMenuTest, RowsOfEachKind)
{
    const struct {
        const char *text;
        int row;
        Kind kind;
        const char *label;
        const char *argHint;
        const char *description;
        const char *agentId;
        const char *completion;
        bool runsImmediately;
        bool muted;
    } cases[] = {
        {"/pl", 0, Kind::Command, "/plan", "<task>", "Make a plan only. No files are changed.", "", "/plan ", false,
            false},
        {"/sto", 0, Kind::Command, "/stop", "", "Stop the current reply.", "", "/stop", true, false},
        {"/re", 0, Kind::Skill, "/review", "", "Review the diff", "", "/review", true, false},
        {"/model ", 1, Kind::Model, "m2", "", "", "", "/model m2", true, false},
        {"/model ", 2, Kind::Model, "default", "", "", "", "/model default", true, true},
        {"/switch c", 0, Kind::Agent, "Coder", "", "", "coder", "/switch coder", true, false},
    };
    // Each case types its own text first, so no case depends on the one before it.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " row " + std::to_string(c.row));
        model.composerChanged(QString::fromUtf8(c.text));
        ASSERT_LT(c.row, model.count());
        EXPECT_EQ(at(c.row, SlashMenuModel::KindRole).toInt(), static_cast<int>(c.kind));
        EXPECT_EQ(at(c.row, SlashMenuModel::LabelRole).toString(), QString::fromUtf8(c.label));
        EXPECT_EQ(at(c.row, SlashMenuModel::ArgHintRole).toString(), QString::fromUtf8(c.argHint));
        EXPECT_EQ(at(c.row, SlashMenuModel::DescriptionRole).toString(), QString::fromUtf8(c.description));
        EXPECT_EQ(at(c.row, SlashMenuModel::AgentIdRole).toString(), QString::fromUtf8(c.agentId));
        EXPECT_EQ(at(c.row, SlashMenuModel::CompletionRole).toString(), QString::fromUtf8(c.completion));
        EXPECT_EQ(at(c.row, SlashMenuModel::RunsImmediatelyRole).toBool(), c.runsImmediately);
        EXPECT_EQ(at(c.row, SlashMenuModel::MutedRole).toBool(), c.muted);
    }
}

// "/s" shows three rows: /switch, /skills, /stop, then the skill /summary: four.
TEST_F(SlashMenuTest, KeysAndPointerMoveTheHighlight)
{
    const struct {
        const char *name;
        std::vector<std::string> steps; // "down", "up", "hover N", "caret" (the caret moved)
        int expected;
    } cases[] = {
        {"startsAtTheFirstRow", {}, 0},
        {"upFromTheFirstWrapsToTheLast", {"up"}, 3},
        {"downFromTheLastWrapsToTheFirst", {"up", "down"}, 0},
        {"downTwice", {"down", "down"}, 2},
        {"upTwice", {"up", "up"}, 2},
        {"hoverSelects", {"hover 2"}, 2},
        {"keysGoOnFromTheHoveredRow", {"hover 2", "down", "down"}, 0},
        {"hoverOutsideTheRowsIsIgnored", {"down", "hover 4", "hover -1"}, 1},
        {"aCaretMoveStartsAgain", {"down", "down", "caret"}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Typing "/s" again puts the highlight back on row 0, so each case starts from the same
        // point.
        model.composerChanged(QStringLiteral("/s"));
        ASSERT_EQ(completions(), (QStringList {"/switch ", "/skills", "/stop", "/summary"}));
        for (const std::string &step : c.steps) {
            if (step == "down")
                model.move(1);
            else if (step == "up")
                model.move(-1);
            else if (step == "caret")
                model.composerChanged(QStringLiteral("/s"));
            else
                model.hover(std::stoi(step.substr(6)));
        }
        // For example, "keysGoOnFromTheHoveredRow" goes from hover 2 to 3, then wraps from the
        // last row to 0. Hovering 4 or -1, outside the four rows, leaves row 1 highlighted.
        EXPECT_EQ(model.selectedIndex(), c.expected);
        EXPECT_EQ(highlighted(), c.expected);
    }
}

TEST_F(SlashMenuTest, EscapeHidesTheMenuUntilTheTextChanges)
{
    model.composerChanged(QStringLiteral("/s"));
    model.move(1);
    // close plays the part of Escape.
    model.close();
    EXPECT_FALSE(model.open());
    // Moving the caret is not a change of the text.
    model.composerChanged(QStringLiteral("/s"));
    EXPECT_FALSE(model.open());
    // With the menu hidden, a move changes nothing and the highlight stays at -1.
    model.move(1);
    EXPECT_EQ(model.selectedIndex(), -1);

    // One more character brings it back at the first row.
    model.composerChanged(QStringLiteral("/st"));
    EXPECT_TRUE(model.open());
    EXPECT_EQ(completions(), QStringList {"/stop"});
    EXPECT_EQ(model.selectedIndex(), 0);

    // Deleting and retyping the last character changed the text in between.
    model.close();
    // Going to "/s" and then back to "/st" counts as a change of text, so the menu opens again.
    model.composerChanged(QStringLiteral("/s"));
    model.composerChanged(QStringLiteral("/st"));
    EXPECT_TRUE(model.open());
    EXPECT_EQ(highlighted(), 0);
}

TEST_F(SlashMenuTest, PickingAnswersTheCompletion)
{
    QSignalSpy picked(&model, &SlashMenuModel::picked);
    const auto last = [&] {
        return picked.last();
    };

    model.composerChanged(QStringLiteral("/pl"));
    // With nothing moved, pickSelected picks row 0, which is /plan here.
    model.pickSelected();
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(last().at(0).toString(), QStringLiteral("/plan "));
    EXPECT_FALSE(last().at(1).toBool()) << "a command with an argument waits for it";

    model.composerChanged(QStringLiteral("/s"));
    // Hovering selects row 2, /stop, so the next pickSelected picks it.
    model.hover(2);
    model.pickSelected();
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(last().at(0).toString(), QStringLiteral("/stop"));
    EXPECT_TRUE(last().at(1).toBool());

    // pick chooses a row by index without moving the highlight first.
    model.pick(3);
    ASSERT_EQ(picked.count(), 3);
    EXPECT_EQ(last().at(0).toString(), QStringLiteral("/summary"));

    model.close();
    model.pickSelected();
    model.pick(0);
    EXPECT_EQ(picked.count(), 3) << "nothing to pick in a closed menu";
}

TEST_F(SlashMenuTest, AHighlightPastAShrunkListStaysOnItsLastRow)
{
    model.composerChanged(QStringLiteral("/"));
    // Moving up from row 0 wraps to the last of the 12 rows.
    model.move(-1);
    EXPECT_EQ(model.selectedIndex(), 11);
    QSignalSpy selection(&model, &SlashMenuModel::selectedIndexChanged);
    // Removing the skills leaves 10 rows, so a highlight on row 11 is clamped to row 9 with
    // exactly one change signal.
    model.setSkills({});
    EXPECT_EQ(model.count(), 10);
    EXPECT_EQ(model.selectedIndex(), 9);
    EXPECT_EQ(highlighted(), 9);
    EXPECT_EQ(selection.count(), 1);
    // From the last row of the shorter list, down wraps to row 0.
    model.move(1);
    EXPECT_EQ(model.selectedIndex(), 0);
}

TEST_F(SlashMenuTest, AMoveRedrawsOnlyTheTwoRows)
{
    model.composerChanged(QStringLiteral("/"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.move(1);
    // A move redraws only the row it leaves and then the row it enters, without resetting the
    // model.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(changed.at(1).at(0).toModelIndex().row(), 1);
    // Typing that leaves the rows as they were changes no row.
    model.composerChanged(QStringLiteral("/"));
    EXPECT_EQ(reset.count(), 0);
}

} // namespace
