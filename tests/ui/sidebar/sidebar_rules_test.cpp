/*
 * Tests the sidebar's pure rules with no view or database behind them. The cases cover which
 * project a new chat goes to, what text a rename submits, and the wording of the confirmations and
 * of a failed action's message. Each table-driven case runs under SCOPED_TRACE, so a failure names
 * its case.
 */
#include "ui/sidebar/sidebar_rules.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

TEST(SidebarRulesTest, NewChatGoesToTheOpenChatsProjectElseTheFirstShown)
{
    const QList<Project> shown {{"a", "alpha", "/p/alpha"}, {"b", "beta", "/p/beta"}};
    const struct {
        const char *name;
        std::optional<ActiveChat> open;
        QList<Project> projects;
        std::optional<QString> target;
    } cases[] = {
        {"a chat open in B, A listed first", ActiveChat {"b", "chat-1"}, shown, "b"},
        {"no chat open", std::nullopt, shown, "a"},
        {"no chat open, no projects: the folder picker", std::nullopt, {}, std::nullopt},
        // The list is empty while it loads or after it failed.
        {"a chat open while the list is not shown", ActiveChat {"b", "chat-1"}, {}, "b"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The open chat's project wins even while the list is empty; with neither an open chat nor
        // a project, the result is nullopt, which stands for the folder picker.
        EXPECT_EQ(newChatTarget(c.open, c.projects), c.target);
    }
}

TEST(SidebarRulesTest, ARenameSubmitsTheTrimmedText)
{
    const struct {
        const char *text;
        std::optional<QString> submitted;
    } cases[] = {
        {"Release notes", "Release notes"},
        {"  Release notes \t", "Release notes"},
        {"Two  words", "Two  words"},
        {"", std::nullopt},
        {"   \t\n", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Only the ends are trimmed and inner blanks stay; text that is blank once trimmed submits
        // nothing.
        EXPECT_EQ(renameSubmission(QString::fromUtf8(c.text)), c.submitted);
    }
}

TEST(SidebarRulesTest, ConfirmationsNameWhatTheyRemove)
{
    EXPECT_EQ(removeProjectTitle("api"), "Remove \"api\"?");
    EXPECT_EQ(
        removeProjectBody("/home/me/api"), "Its chats are deleted from Varnel. Files in /home/me/api are not touched.");
    // A "%1" in the title comes out unchanged, so the title is not substituted into a placeholder.
    EXPECT_EQ(deleteChatTitle("Fix %1 bug"), "Delete \"Fix %1 bug\"?");
    EXPECT_EQ(sidebarFailureText(SidebarAction::renameChat, "disk full"), "Could not rename the chat: disk full");
}

} // namespace
