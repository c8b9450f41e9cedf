// What the chat pane does with the composer's text: every command with and without arguments,
// while a reply streams and while none does; skills and plain messages; the model command's
// answers; and when older messages are asked for.

#include "ui/chat/chat_pane_dispatch.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace Qt::StringLiterals;

const QList<SlashAgent> slashAgents {
    {u"claude"_s, u"Claude Code"_s}, {u"codex"_s, u"Codex CLI"_s}, {u"code-llama"_s, u"Code Llama"_s}};

Skill skill(const QString &name)
{
    return {.name = name, .description = u"Review the diff"_s, .body = u"Look at the changes."_s};
}

PaneContext context(bool streaming)
{
    return {.streaming = streaming,
        .agents = slashAgents,
        .skills = {skill(u"review"_s), skill(u"fix-tests"_s)},
        .chatOpen = true,
        .currentAgent = SlashAgent {u"claude"_s, u"Claude Code"_s},
        .currentModel = u"opus"_s};
}

// The composer keeps the text: a refusal.
enum class Composer { kept, clearedBefore, clearedAfter };

struct Case {
    QString text;
    bool streaming;
    PaneCall call;
    QString argument;
    QString toast;
    Composer composer;
};

const QString waitToast = u"Wait for the reply to finish, or type /stop."_s;

void PrintTo(const Case &c, std::ostream *os)
{
    *os << '"' << c.text.toStdString() << '"' << (c.streaming ? " while streaming" : "");
}

class DispatchTable : public testing::TestWithParam<Case>
{ };

TEST_P(DispatchTable, callToastAndComposer)
{
    const Case &c = GetParam();
    const PaneStep step = decideSend(c.text, context(c.streaming));
    EXPECT_EQ(step.call, c.call);
    EXPECT_EQ(step.argument, c.argument);
    EXPECT_EQ(step.toast, c.toast);
    EXPECT_EQ(step.clearBefore, c.composer == Composer::clearedBefore);
    EXPECT_EQ(step.clearAfter, c.composer == Composer::clearedAfter);
    // Turns that add to the list move it to the newest message first.
    const bool addsTurn = c.call == PaneCall::sendMessage || c.call == PaneCall::runSkill
        || c.call == PaneCall::sendPlan || c.call == PaneCall::compact;
    EXPECT_EQ(step.scrollToBottom, addsTurn);
    // The focus comes back unless the text went nowhere at all; a dialog takes it meanwhile.
    const bool wentNowhere = c.call == PaneCall::none && c.composer == Composer::kept && c.toast.isEmpty();
    const bool dialog = c.call == PaneCall::askModel || c.call == PaneCall::showUsage
        || c.call == PaneCall::openInstructions || c.call == PaneCall::showSkills;
    EXPECT_EQ(step.focusAfter, !wentNowhere && !dialog) << "focus";
}

INSTANTIATE_TEST_SUITE_P(ChatPane, DispatchTable,
    testing::Values(
        // Blank text does nothing at all.
        Case {u"   \n "_s, false, PaneCall::none, {}, {}, Composer::kept},
        // plan
        Case {u"/plan"_s, false, PaneCall::none, {}, u"Type the task after /plan, e.g. \"/plan add a login page\"."_s,
            Composer::kept},
        Case {u"  /plan   add a login page  "_s, false, PaneCall::sendPlan, u"add a login page"_s, {},
            Composer::clearedAfter},
        Case {u"/plan add a login page"_s, true, PaneCall::none, {}, waitToast, Composer::kept},
        // compact
        Case {u"/compact"_s, false, PaneCall::compact, {}, {}, Composer::clearedAfter},
        Case {u"/compact"_s, true, PaneCall::none, {}, waitToast, Composer::kept},
        // usage runs also while a reply streams
        Case {u"/usage"_s, false, PaneCall::showUsage, {}, {}, Composer::clearedAfter},
        Case {u"/usage"_s, true, PaneCall::showUsage, {}, {}, Composer::clearedAfter},
        // new and its alias
        Case {u"/new"_s, false, PaneCall::newChat, {}, {}, Composer::clearedAfter},
        Case {u"/Clear"_s, true, PaneCall::newChat, {}, {}, Composer::clearedAfter},
        // switch
        Case {
            u"/switch"_s, false, PaneCall::none, {}, u"Choose an agent: claude, codex, code-llama."_s, Composer::kept},
        Case {u"/switch gemini"_s, false, PaneCall::none, {},
            u"No agent called \"gemini\". Try: claude, codex, code-llama."_s, Composer::kept},
        // Two agents start with "code": none is picked.
        Case {u"/switch code"_s, false, PaneCall::none, {},
            u"No agent called \"code\". Try: claude, codex, code-llama."_s, Composer::kept},
        Case {u"/switch Codex"_s, false, PaneCall::selectAgent, u"codex"_s,
            u"This chat now uses Codex CLI. Type /auto to switch back."_s, Composer::clearedAfter},
        Case {u"/switch codex"_s, true, PaneCall::none, {}, waitToast, Composer::kept},
        // auto
        Case {u"/auto"_s, false, PaneCall::selectAuto, {}, u"Auto: Varnel picks the agent and switches on limits."_s,
            Composer::clearedAfter},
        Case {u"/auto"_s, true, PaneCall::none, {}, waitToast, Composer::kept},
        // model: the dialog, a name, the default in any case
        Case {u"/model"_s, false, PaneCall::askModel, u"opus"_s, {}, Composer::kept},
        Case {u"/model  sonnet "_s, false, PaneCall::setModel, u"sonnet"_s, {}, Composer::clearedAfter},
        Case {u"/model DEFAULT"_s, false, PaneCall::setModel, {}, {}, Composer::clearedAfter},
        Case {u"/model sonnet"_s, true, PaneCall::none, {}, waitToast, Composer::kept},
        // instructions and its alias, skills, stop
        Case {u"/instructions"_s, true, PaneCall::openInstructions, {}, {}, Composer::clearedAfter},
        Case {u"/rules"_s, false, PaneCall::openInstructions, {}, {}, Composer::clearedAfter},
        Case {u"/skills"_s, true, PaneCall::showSkills, {}, {}, Composer::clearedAfter},
        Case {u"/stop"_s, false, PaneCall::none, {}, u"Nothing is running."_s, Composer::clearedAfter},
        Case {u"/stop"_s, true, PaneCall::stop, {}, {}, Composer::clearedAfter},
        // skills of the project, with the trimmed rest of the line
        Case {u"/review  the last commit \n and the one before  "_s, false, PaneCall::runSkill,
            u"the last commit \n and the one before"_s, {}, Composer::clearedBefore},
        Case {u"/fix-tests"_s, false, PaneCall::runSkill, {}, {}, Composer::clearedBefore},
        Case {u"/review"_s, true, PaneCall::none, {}, {}, Composer::kept},
        // A slash that is neither a command nor a skill is a message.
        Case {u"/deploy now"_s, false, PaneCall::sendMessage, u"/deploy now"_s, {}, Composer::clearedBefore},
        Case {u"/Review"_s, false, PaneCall::sendMessage, u"/Review"_s, {}, Composer::clearedBefore},
        // messages
        Case {u"  fix the login form \n"_s, false, PaneCall::sendMessage, u"fix the login form"_s, {},
            Composer::clearedBefore},
        Case {u"fix the login form"_s, true, PaneCall::none, {}, {}, Composer::kept}));

TEST(ChatPaneDispatch, aSkillCallCarriesTheSkillItNames)
{
    const PaneStep step = decideSend(u"/fix-tests in the parser"_s, context(false));
    ASSERT_TRUE(step.skill);
    EXPECT_EQ(step.skill->name, u"fix-tests"_s);
    EXPECT_EQ(step.argument, u"in the parser"_s);

    // The first of two skills with one name wins; upper case never names a skill.
    const QList<Skill> twice {Skill {.name = u"review"_s, .body = u"1"_s}, Skill {.name = u"review"_s, .body = u"2"_s}};
    EXPECT_EQ(skillFor(u"/review"_s, twice)->skill.body, u"1"_s);
    EXPECT_FALSE(skillFor(u"/REVIEW"_s, twice));
    EXPECT_FALSE(skillFor(u"review"_s, twice));
    EXPECT_FALSE(skillFor(u"/review:now"_s, twice));
}

TEST(ChatPaneDispatch, theModelCommandNeedsAnAgentAndTheDialogStartsFromTheChatsModel)
{
    PaneContext none = context(false);
    none.currentAgent.reset();
    for (const QString &text : {u"/model"_s, u"/model sonnet"_s}) {
        const PaneStep step = decideSend(text, none);
        EXPECT_EQ(step.call, PaneCall::none) << text.toStdString();
        EXPECT_TRUE(step.toast.isEmpty());
        EXPECT_FALSE(step.clearAfter);
    }

    PaneContext noModel = context(false);
    noModel.currentModel.reset();
    const PaneStep ask = decideSend(u"/model"_s, noModel);
    EXPECT_EQ(ask.call, PaneCall::askModel);
    EXPECT_EQ(ask.agentId, u"claude"_s);
    EXPECT_EQ(ask.agentName, u"Claude Code"_s);
    EXPECT_TRUE(ask.argument.isEmpty());

    const PaneStep chosen = chosenModelStep(u"claude"_s, u"Claude Code"_s, u" Default "_s);
    EXPECT_EQ(chosen.call, PaneCall::setModel);
    EXPECT_TRUE(chosen.argument.isEmpty());
    EXPECT_EQ(chosen.agentId, u"claude"_s);
}

TEST(ChatPaneDispatch, theModelToastTellsTheErrorTheModelOrTheDefault)
{
    struct {
        std::optional<QString> error;
        std::optional<QString> model;
        QString toast;
    } const cases[] = {
        {u"Model names can only use letters."_s, u"opus"_s, u"Model names can only use letters."_s},
        {std::nullopt, u"opus"_s, u"Claude Code uses opus in this chat."_s},
        {std::nullopt, std::nullopt, u"Claude Code uses the CLI's default model in this chat."_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(modelSetToast(u"Claude Code"_s, c.error, c.model), c.toast);
}

TEST(ChatPaneDispatch, olderMessagesAreAskedForNearTheTopOrWhenTheContentIsShort)
{
    struct {
        double offset;
        double maxOffset;
        bool load;
    } const cases[] = {
        {0, 2000, false}, // the newest message shows
        {1599, 2000, false}, {1600, 2000, true}, // 400 pixels from the top
        {2000, 2000, true}, {0, 300, true}, // less than 400 pixels to scroll at all
        {0, -120, true}, // the content does not fill the view
    };
    for (const auto &c : cases)
        EXPECT_EQ(shouldLoadOlder(c.offset, c.maxOffset), c.load) << c.offset << " of " << c.maxOffset;
}

TEST(ChatPaneDispatch, withNoChatOpenTheNewCommandStillEmptiesTheComposer)
{
    PaneContext closed = context(false);
    closed.chatOpen = false;
    const PaneStep step = decideSend(u"/new"_s, closed);
    EXPECT_EQ(step.call, PaneCall::none);
    EXPECT_TRUE(step.clearAfter);
}

} // namespace
