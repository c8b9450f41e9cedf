// The product has one name in everything a person reads, and the names other programs read or
// that are stored on disk keep theirs.

#include "app/chat/chat_texts.h"
#include "app/provider_statuses_controller.h"
#include "conversation/checkpoint_service.h"
#include "conversation/instructions.h"
#include "conversation/skill.h"
#include "conversation/slash_commands.h"
#include "harness/debug_capture.h"
#include "platform/app_folders.h"
#include "support/product.h"
#include "support/spawn.h"
#include "ui/agents/agent_connect_texts.h"
#include "ui/agents/agent_editor_form.h"
#include "ui/agents/budget_form.h"
#include "ui/chat/chat_pane_dispatch.h"
#include "ui/onboarding/onboarding_model.h"
#include "ui/onboarding/onboarding_rules.h"
#include "ui/settings/settings_model.h"
#include "ui/settings/settings_rules.h"
#include "ui/shell/product_info.h"
#include "ui/sidebar/sidebar_rules.h"
#include "ui/skills/skill_editor_model.h"
#include "ui/status/usage_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace varnel;

namespace {

struct NamedText {
    const char *where;
    QString text;
};

// Captures the debug output of reportUnhandled for one std::runtime_error and returns its first
// message, or an empty QString when nothing was written, since QList::value gives a default past
// the end.
QString unhandledLine()
{
    testing_support::DebugCapture debug;
    reportUnhandled(std::make_exception_ptr(std::runtime_error("disk full")));
    return debug.messages().value(0);
}

// Returns the slash menu's description of the autoAgent command; when no command has that id the
// empty string comes back, which fails the name check below instead of crashing.
QString autoCommandDescription()
{
    const QList<SlashCommand> &commands = slashCommands();
    const auto found = std::find_if(commands.cbegin(), commands.cend(),
        [](const SlashCommand &command) { return command.id == SlashCommandId::autoAgent; });
    return found == commands.cend() ? QString() : found->description;
}

// Only id and name are set; every other field keeps ProviderConfig's defaults.
ProviderConfig agentNamed(const QString &id, const QString &name)
{
    ProviderConfig config;
    config.id = id;
    config.name = name;
    return config;
}

} // namespace

TEST(ProductNameTest, EveryTextThatNamesTheProductSaysVarnel)
{
    // A USD budget whose use equals its limit of 5, so it counts as used up.
    const BudgetStatus usedUp {.budget = {.kind = BudgetKind::usd, .limit = 5}, .used = 5};
    // Its id matches the agentNamed("alpha", …) call below, so this status belongs to that agent.
    const ProviderStatus overBudget {.id = "alpha", .state = ProviderState::overBudget};
    SkillEditorModel skillEditor;
    // Each text is built once here, and its label is what SCOPED_TRACE names when a check on it
    // fails.
    const NamedText texts[] = {
        {"the last-resort handler's line", unhandledLine()},
        {"/auto in the slash menu", autoCommandDescription()},
        {"/auto's toast", decideSend(QStringLiteral("/auto"), {}).toast},
        {"an agent over its budget", describeUnavailable(agentNamed("alpha", "Alpha"), overBudget, 0)},
        {"the budget used up", budgetReachedNotice(QStringLiteral("Alpha"), QStringLiteral("$5 of $5 this month"))},
        {"the budget nearly used", budgetNearNotice(QStringLiteral("Alpha"), 90, QStringLiteral("$9 of $10"))},
        {"a model that cannot be chosen", modelNotChoosable(QStringLiteral("Alpha"))},
        {"the status of a used-up budget", overBudgetDetail(usedUp)},
        {"the run command's help", runCommandHelp(QString())},
        {"no budget for plain output", budgetUnavailableText(QStringLiteral("Gemini CLI"))},
        {"connecting an agent without a hint",
            agentConnectTexts(QStringLiteral("aider"), QStringLiteral("Aider"), platform::PathStyle::posix).noHintText},
        {"connecting a built-in agent",
            agentConnectTexts(QStringLiteral("claude"), QStringLiteral("Claude Code"), platform::PathStyle::posix)
                .intro},
        {"the key in the profile, with a key command",
            agentConnectTexts(QStringLiteral("claude"), QStringLiteral("Claude Code"), platform::PathStyle::windows)
                .envIntro},
        {"the key in the profile, without one",
            agentConnectTexts(QStringLiteral("gemini"), QStringLiteral("Gemini CLI"), platform::PathStyle::windows)
                .envIntro},
        {"what agents may do when they ask", permissionLine(PermissionMode::ask)},
        {"the usage dialog's note", usageFootnote()},
        {"removing a project", removeProjectBody(QStringLiteral("/home/me/api"))},
        {"a global skill", skillEditor.scopeHint()},
        {"the consent", consentStatement()},
    };
    for (const NamedText &named : texts) {
        SCOPED_TRACE(named.where);
        EXPECT_TRUE(named.text.contains(QLatin1String("Varnel"))) << named.text.toStdString();
        // The name that the stored paths in the next test keep must not appear in any text a
        // person reads, in any letter case.
        EXPECT_FALSE(named.text.contains(QLatin1String("Nobra"), Qt::CaseInsensitive)) << named.text.toStdString();
    }
    // Beyond naming the product, the whole line is fixed: it names the exception's type and leaves
    // out its message, "disk full".
    EXPECT_EQ(unhandledLine(), "Varnel: unhandled std::runtime_error");
}

TEST(ProductNameTest, WhatIsStoredOrReadByOtherProgramsKeepsItsName)
{
    // Each row pairs a label with the name the code builds and the exact name it must keep.
    const struct {
        const char *what;
        QString actual;
        QString expected;
    } names[] = {
        {"the project's instructions", Instructions::pathIn(QStringLiteral("/p")), QStringLiteral("/p/NOBRA.md")},
        {"the project's skills", projectSkillsDir(QStringLiteral("/p")), QStringLiteral("/p/.nobra/skills")},
        {"the restore points' refs", CheckpointService::refFor(QStringLiteral("c"), QStringLiteral("m")),
            QStringLiteral("refs/nobra/checkpoints/c/m")},
        {"the restore points' author", CheckpointService::authorEmail, QStringLiteral("nobra@localhost")},
        {"the data folder", platform::nobraDir().section(QLatin1Char('/'), -1), QStringLiteral("nobra")},
    };
    for (const auto &name : names) {
        SCOPED_TRACE(name.what);
        EXPECT_EQ(name.actual, name.expected);
    }
}

TEST(ProductNameTest, TheConsentBoxAndAboutShowTheSameAddresses)
{
    const OnboardingModel onboarding;
    const SettingsModel settings;
    const QString links = onboarding.consentLinks();
    const QStringList about = settings.aboutLines();
    // ASSERT rather than EXPECT, because the support line is read by index 2 at the end.
    ASSERT_EQ(about.size(), 3);
    for (const QString &address : {ProductInfo::termsAddress(), ProductInfo::privacyAddress()}) {
        SCOPED_TRACE(address.toStdString());
        // An empty address would be contained in every string and would pass both checks below.
        EXPECT_FALSE(address.isEmpty());
        EXPECT_TRUE(links.contains(address)) << links.toStdString();
        // The about lines are joined, so an address on any one of them counts.
        EXPECT_TRUE(about.join('\n').contains(address)) << about.join('\n').toStdString();
    }
    // The third about line holds the support address after its label, and nothing else.
    EXPECT_EQ(about.value(2), QStringLiteral("Support: ") + ProductInfo::supportAddress());
}
