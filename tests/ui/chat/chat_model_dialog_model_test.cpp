/*
 * Tests model-name validation and the dialog's text helpers as free functions, then
 * ChatModelDialogModel. The model takes the agent's name and default model from the registry, and
 * a saved change of the default reaches it through agentChanged. accept() hands the trimmed name
 * over through chosen, or keeps the refusal in errorText without emitting anything.
 */
#include "ui/chat/chat_model_dialog_model.h"

#include "app/agent_settings_controller.h"

#include "app/state_test_helpers.h"
#include "harness/async_helpers.h"
#include "harness/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// The one refusal text expected for every rejected name.
const QString refused = QStringLiteral("Use letters, digits and . _ - : / @ [ ] only (no spaces).");

} // namespace

TEST(ChatModelChoice, ValidatesTheTrimmedName)
{
    // Each case pairs input text with the accepted name, or nullopt when refused. Blank text trims
    // to an empty name and is accepted. 100 characters pass and 101 do not. A leading "-" is
    // refused, as are spaces, ";", a non-ASCII letter and a newline.
    const std::vector<std::pair<QString, std::optional<QString>>> cases {{"", ""}, {"   ", ""}, {"opus", "opus"},
        {"  gpt-5.1 ", "gpt-5.1"}, {"openai/gpt:latest@eu[1m]", "openai/gpt:latest@eu[1m]"}, {".local", ".local"},
        {"_x", "_x"}, {"[1m]", "[1m]"}, {QString(100, u'm'), QString(100, u'm')}, {QString(101, u'm'), std::nullopt},
        {"a b", std::nullopt}, {"-m", std::nullopt}, {"--model", std::nullopt}, {"m;x", std::nullopt},
        {"m\u00e9", std::nullopt}, {"a\nb", std::nullopt}};
    for (const auto &[text, name] : cases) {
        const ModelChoice choice = checkModelChoice(text);
        EXPECT_EQ(choice.name, name) << text.toStdString();
        // Accepted names carry no error, and every refused one carries the same text.
        EXPECT_EQ(choice.error, name ? QString() : refused) << text.toStdString();
    }
}

TEST(ChatModelChoice, Texts)
{
    EXPECT_EQ(chatModelDialogTitle("Codex CLI"), "Codex CLI model in this chat");
    EXPECT_EQ(chatModelFieldHint(QString("opus")), "Default: opus");
    EXPECT_EQ(chatModelFieldHint(std::nullopt), "The CLI's default");
    EXPECT_EQ(chatModelHelpText(QString("opus")),
        "Pick one or type any model name. Leave it empty to use the default (opus). Other chats are not changed.");
    EXPECT_EQ(chatModelHelpText(std::nullopt),
        "Pick one or type any model name. Leave it empty to use the CLI's default. Other chats are not changed.");
}

TEST(ChatModelDialog, NamesTheAgentAndItsDefaultFromTheRegistry)
{
    state_testing::TestScope t;
    auto agents = t.scope().read(agentSettingsProvider);
    // The agent settings must be loaded before the model reads the agent's name and default.
    ASSERT_TRUE(spinUntil([&] { return agents->state().loaded; }));
    ChatModelDialogModel model;
    model.setScope(&t.scope());
    model.setAgentId("codex");
    EXPECT_EQ(model.title(), "Codex CLI model in this chat");
    EXPECT_EQ(model.fieldHint(), "The CLI's default");

    // An edited default shows at once.
    QSignalSpy agentChanges(&model, &ChatModelDialogModel::agentChanged);
    // A copy of the registry's codex config is edited and saved through the settings controller,
    // as a user edit would be.
    auto codex = *t.scope().read(providerRegistryProvider)->byId("codex");
    codex.defaultModel = "gpt-5";
    runTask(agents->saveAgent(codex));
    // The new default shows only after agentChanged has fired at least once.
    ASSERT_TRUE(spinUntil([&] { return agentChanges.count() > 0; }));
    EXPECT_EQ(model.fieldHint(), "Default: gpt-5");
    EXPECT_EQ(model.helpText(),
        "Pick one or type any model name. Leave it empty to use the default (gpt-5). Other chats are not changed.");
}

TEST(ChatModelDialog, AcceptHandsTheTrimmedNameToTheCallerOrKeepsTheError)
{
    ChatModelDialogModel model;
    QSignalSpy chosen(&model, &ChatModelDialogModel::chosen);

    // A name with a space is refused, the error stays on the model and nothing is emitted.
    EXPECT_FALSE(model.accept("gpt 5"));
    EXPECT_EQ(model.errorText(), refused);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_FALSE(model.accept(QString(101, u'x')));
    EXPECT_EQ(chosen.count(), 0);

    // Surrounding spaces are trimmed before the name is emitted.
    EXPECT_TRUE(model.accept("  gpt-5  "));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "gpt-5");

    // Empty means the agent's default: handed over as empty text.
    EXPECT_TRUE(model.accept(" "));
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toString(), "");
}
