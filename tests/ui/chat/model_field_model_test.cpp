/*
 * Tests the model field of the chat: a chip list that marks a name as selected when it equals the
 * typed text after trimming, and a field model that fills those chips from an agent's model list.
 * The fixture writes a script for the fake agent and saves a custom agent whose model-list command
 * plays that script. It then builds the field with the scope first and the agent id second.
 * Scripts that wait for a marker file hold the lookup open, so a test can see the field mid-lookup
 * and then release it by creating the file.
 */
#include "ui/chat/model_field_model.h"

#include "app/agent_settings_controller.h"

#include "app/state_test_helpers.h"
#include "harness/async_helpers.h"
#include "harness/model_contract.h"
#include "harness/qt_printers.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

QStringList chipNames(const ModelChipList &chips)
{
    return chips.names();
}

// Reads SelectedRole row by row and collects the NameRole of each selected row, so the result is
// what a view would see, in row order.
QStringList selectedChips(const ModelChipList &chips)
{
    QStringList selected;
    for (int row = 0; row < chips.rowCount(); ++row) {
        if (chips.data(chips.index(row), ModelChipList::SelectedRole).toBool())
            selected << chips.data(chips.index(row), ModelChipList::NameRole).toString();
    }
    return selected;
}

class ModelFieldTest : public ::testing::Test
{
protected:
    // A custom agent whose model list is the fake agent playing the script.
    void addListingAgent(const QString &id, const QString &script, QStringList suggestions = {})
    {
        // One script file per agent id in the test folder, so several listing agents in one test
        // never share a script.
        const QString path = t.folder() + "/" + id + ".script";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        // The model-list command runs the fake agent on the script, so whatever the script prints
        // is what the field gets as the agent's models.
        ProviderConfig config {.id = id,
            .name = "Lister",
            .runCommand = {FAKE_AGENT_PATH},
            .modelArgs = {"--model", "{model}"},
            .modelSuggestions = std::move(suggestions),
            .modelListCommand = {FAKE_AGENT_PATH, "--script", path}};
        auto agents = t.scope().read(agentSettingsProvider);
        // Spins the event loop until the settings report loaded; the save comes after that, and a
        // failed assertion returns from this helper at once.
        ASSERT_TRUE(spinUntil([&] { return agents->state().loaded; }));
        // Runs the save to its end, so the agent exists before field() asks for it.
        runTask(agents->saveAgent(config));
    }

    // The file a listing agent waits for before it answers.
    [[nodiscard]] QString answer() const { return t.folder() + "/may-answer"; }
    // Only the file's existence matters: the script's wait-for step goes on once it appears, and
    // nothing is written into it.
    void letTheListAnswer() const
    {
        QFile file(answer());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    std::unique_ptr<ModelFieldModel> field(const QString &agentId)
    {
        auto model = std::make_unique<ModelFieldModel>();
        // The chip list is handed to the contract check while still empty, before the setters
        // below fill it.
        testing_support::checkModelContract(model->chips());
        model->setScope(&t.scope());
        model->setAgentId(agentId);
        return model;
    }

    state_testing::TestScope t;
};

} // namespace

TEST(ModelChips, SelectedByTheTrimmedText)
{
    // Each case is name, typed text, expected selection. Spaces and tabs at either end are
    // trimmed, but the match is exact and case-sensitive, so "opu", "Opus" and "opus x" miss, and
    // empty text selects nothing.
    const std::vector<std::tuple<QString, QString, bool>> cases {{"opus", "opus", true}, {"opus", "  opus\t", true},
        {"opus", "opu", false}, {"opus", "Opus", false}, {"opus", "", false}, {"opus", "opus x", false},
        {"gpt-5", "gpt-5 ", true}};
    for (const auto &[name, text, selected] : cases)
        EXPECT_EQ(isModelChipSelected(name, text), selected) << name.toStdString() << " / " << text.toStdString();
}

TEST(ModelChips, ATextChangeAnnouncesOnlyTheRowsWhoseSelectionChanged)
{
    ModelChipList chips;
    // Fatal mode ends the test at the first breach of the item-model rules during any of the
    // changes below.
    QAbstractItemModelTester tester(&chips, QAbstractItemModelTester::FailureReportingMode::Fatal);
    chips.setNames({"fable", "opus", "sonnet"});
    QSignalSpy changes(&chips, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&chips, &QAbstractItemModel::modelReset);

    // Only row 1 flips from unselected to selected, so exactly one dataChanged arrives, and it
    // names that row.
    chips.setFieldText("opus");
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(selectedChips(chips), QStringList {"opus"});

    // "sonnet " trims to "sonnet": row 1 loses its selection and row 2 gains one, which makes two
    // more signals and 3 in all. Retyping it without the space changes no row, so the count stays
    // 3.
    chips.setFieldText("sonnet ");
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(selectedChips(chips), QStringList {"sonnet"});
    chips.setFieldText("sonnet");
    EXPECT_EQ(changes.count(), 3);

    // The same names again cause no reset, and an empty list leaves no rows.
    chips.setNames({"fable", "opus", "sonnet"});
    EXPECT_EQ(resets.count(), 0);
    chips.setNames({});
    EXPECT_EQ(chips.rowCount(), 0);
}

TEST_F(ModelFieldTest, OffersTheAgentsModelsAndHighlightsTheTypedOne)
{
    auto model = field("claude");
    // The list arrives asynchronously, so the test waits for its three chips before looking at
    // them.
    ASSERT_TRUE(spinUntil([&] { return model->chips()->count() == 3; }));
    EXPECT_EQ(chipNames(*model->chips()), (QStringList {"fable", "opus", "sonnet"}));
    EXPECT_FALSE(model->isLookingUp());

    model->setText(" sonnet ");
    EXPECT_EQ(selectedChips(*model->chips()), QStringList {"sonnet"});
    // A near-miss selects nothing, rather than the closest name.
    model->setText("sonnex");
    EXPECT_EQ(selectedChips(*model->chips()), QStringList {});
}

TEST_F(ModelFieldTest, HintFallsBackToTheCliDefault)
{
    auto model = field("claude");
    // With no hint set, the fallback text shows; a set hint replaces it.
    EXPECT_EQ(model->shownHint(), "The CLI's default");
    model->setHint("Default: opus");
    EXPECT_EQ(model->shownHint(), "Default: opus");
}

TEST_F(ModelFieldTest, WhileTheListIsLookedUpWithoutSuggestionsItSaysSo)
{
    // The script holds until the marker file exists and then prints a JSON array that mixes a
    // plain string with an object carrying an id; both turn into chips.
    addListingAgent("slow", "wait-for " + answer() + "\nout [\"m-one\", {\"id\": \"m-two\"}]\n");
    auto model = field("slow");
    // With no suggestions of its own, the agent leaves the field empty while the lookup is held,
    // and the field says it is looking up.
    EXPECT_TRUE(model->isLookingUp());
    EXPECT_EQ(model->chips()->count(), 0);
    letTheListAnswer();
    ASSERT_TRUE(spinUntil([&] { return !model->isLookingUp(); }));
    EXPECT_EQ(chipNames(*model->chips()), (QStringList {"m-one", "m-two"}));
}

TEST_F(ModelFieldTest, TheAgentsOwnSuggestionsStandInWhileTheListIsLookedUp)
{
    // This agent has its own suggestion, so the field shows it at once, does not report a lookup,
    // and selects it when its name is typed.
    addListingAgent("slowish", "wait-for " + answer() + "\nout [\"listed\"]\n", {"own"});
    auto model = field("slowish");
    model->setText("own");
    EXPECT_FALSE(model->isLookingUp());
    EXPECT_EQ(chipNames(*model->chips()), QStringList {"own"});
    EXPECT_EQ(selectedChips(*model->chips()), QStringList {"own"});
    letTheListAnswer();
    ASSERT_TRUE(spinUntil([&] { return model->chips()->count() == 2; }));
    EXPECT_EQ(chipNames(*model->chips()), (QStringList {"listed", "own"}));
    // The text is kept across the new list.
    EXPECT_EQ(selectedChips(*model->chips()), QStringList {"own"});
}

TEST_F(ModelFieldTest, AFailedLookupOffersOnlyTheOwnSuggestions)
{
    // The script writes to stderr and exits with 1; the field ends its lookup and keeps only the
    // agent's one suggestion.
    addListingAgent("broken", "err no such command\nexit 1\n", {"own"});
    auto model = field("broken");
    ASSERT_TRUE(spinUntil([&] { return !model->isLookingUp() && model->chips()->count() == 1; }));
    // Checks that the failed lookup's task has finished rather than being left running.
    ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the lookup did not end";
    EXPECT_EQ(chipNames(*model->chips()), QStringList {"own"});
}
