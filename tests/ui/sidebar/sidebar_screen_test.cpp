// The sidebar in a window over a real scope: the dialogs and menus as a user works them, the
// "New chat" button, and the screenshots with no project and with three projects, chats and a
// running turn.

#include "ui/view_items.h"

#include "app/chat/chat_controller.h"
#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "data/project_repository.h"
#include "harness/async_helpers.h"
#include "harness/qt_printers.h"
#include "support/spawn.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/file_picker.h"
#include "ui/shell/toast_queue.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using namespace testing_support;

namespace {

// The test page the sidebar is shown in; the tests read its "sidebar", "pickedChats" and
// "settingsRequests" properties.
const QUrl pageUrl = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/SidebarPage.qml"));

class SidebarScreen : public testing::Test
{
protected:
    [[nodiscard]] std::shared_ptr<ProjectRepository> projects()
    {
        // Read from the world's scope on each call rather than held by the fixture.
        return m_world.scope().read(projectRepositoryProvider);
    }
    [[nodiscard]] std::shared_ptr<WorkspaceController> workspace()
    {
        return m_world.scope().read(workspaceControllerProvider);
    }
    Project addProject(const QString &name) { return runTask(projects()->addProject(m_world.path(name))).project; }
    ChatSession addChat(const Project &project, const QString &title)
    {
        const ChatSession chat = runTask(projects()->createSession(project.id));
        // An empty title skips the rename and leaves whatever title a new chat gets, which later
        // shows as "New chat".
        if (!title.isEmpty())
            runTask(projects()->renameSession(chat.id, title));
        // The session is read back after the rename, so the returned chat carries the stored
        // title.
        return *runTask(projects()->getSession(chat.id));
    }
    [[nodiscard]] QString titleOf(const QString &chatId)
    {
        const std::optional<ChatSession> chat = runTask(projects()->getSession(chatId));
        // A chat that no longer exists reads as an empty title.
        return chat ? chat->title : QString();
    }

    ViewWorld m_world;
};

// The page in a window of its own, for the pointer and the keys.
class ShownSidebar : public ShownView
{
public:
    explicit ShownSidebar(ViewWorld &world, QSize size = {1280, 820})
        : ShownView(world, pageUrl, {}, size)
    { }

    [[nodiscard]] QQuickItem *page() const { return root(); }
    // Searches the whole window content, so items in menus and dialogs are found too.
    [[nodiscard]] QQuickItem *item(const QString &name) { return findShown(window().contentItem(), name); }
    [[nodiscard]] QList<QQuickItem *> items(const QString &name) { return findAllShown(window().contentItem(), name); }
    // Waits for an item of that name to be shown.
    QQuickItem *waitFor(const QString &name)
    {
        QQuickItem *found = nullptr;
        // Only presence counts here, unlike ShownRoot::waitFor, which also waits for a width.
        spinUntil([&] { return (found = item(name)) != nullptr; });
        return found;
    }
    // The chat tile whose title reads so.
    QQuickItem *tile(const QString &title)
    {
        QQuickItem *found = nullptr;
        spinUntil([&] {
            // A tile is found through its title text, which sits two levels below the tile item,
            // so the grandparent is returned.
            for (QQuickItem *text : items(QStringLiteral("chatTitle"))) {
                if (text->property("text").toString() == title)
                    return (found = text->parentItem()->parentItem()) != nullptr;
            }
            return false;
        });
        return found;
    }
    [[nodiscard]] QQuickItem *within(QQuickItem *root, const QString &name) { return findShown(root, name); }
    // Waits until the text is shown in full (a dialog fades in); answers whether it was.
    bool waitForText(const QString &text)
    {
        // Polled because a dialog's texts only join the visible ones as it fades in.
        return spinUntil([&] { return visibleTexts(window().contentItem()).contains(text); });
    }

    void click(QQuickItem *target)
    {
        ASSERT_NE(target, nullptr);
        // Settling on both sides of the click lets the target reach its place before the press and
        // lets the click's effects land before the caller checks them.
        settle();
        view_testing::click(target);
        settle();
    }
};

// Opens the chat's options menu and picks the entry.
void pickChatEntry(ShownSidebar &shown, const QString &title, const QString &entry)
{
    QQuickItem *tile = shown.tile(title);
    ASSERT_NE(tile, nullptr) << title.toStdString();
    // The options button is searched only inside the tile, so another chat's button cannot match.
    shown.click(shown.within(tile, QStringLiteral("chatOptions")));
    // The entry is searched in the whole window, and waited for, because the menu opens after the
    // button's click.
    shown.click(shown.waitFor(entry));
}

TEST_F(SidebarScreen, RenameDialogSubmitsTheTrimmedTitleAndIgnoresBlanks)
{
    const Project project = addProject(QStringLiteral("api"));
    const ChatSession chat = addChat(project, QStringLiteral("Login bug"));
    ShownSidebar shown(m_world);
    ASSERT_TRUE(shown.ok());

    const struct {
        const char *name;
        // Typed over the selected title, then submitted.
        const char *typed;
        bool byEnter;
        const char *stored;
    } cases[] = {
        {"blanks only leave the title", "   ", true, "Login bug"},
        {"surrounding blanks are trimmed", "  Login redirect  ", true, "Login redirect"},
        {"the Rename button submits too", "Session expiry", false, "Session expiry"},
    };
    QString shownTitle = QStringLiteral("Login bug");
    // shownTitle follows the stored title from case to case, because each case opens the menu from
    // the tile the previous case left.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pickChatEntry(shown, shownTitle, QStringLiteral("renameChat"));
        QQuickItem *field = shown.waitFor(QStringLiteral("renameField"));
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(shown.waitForText("Rename chat"));
        ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); })) << "the field is focused at once";
        EXPECT_EQ(field->property("text").toString(), shownTitle);
        EXPECT_EQ(field->property("selectedText").toString(), shownTitle) << "the whole title is selected";
        // The title starts out selected, so typing replaces it and the field holds only the typed
        // text.
        shown.type(QString::fromUtf8(c.typed));
        if (c.byEnter)
            shown.press(Qt::Key_Return);
        else
            shown.click(shown.item(QStringLiteral("renameButton")));
        EXPECT_TRUE(spinUntil([&] { return shown.item(QStringLiteral("renameField")) == nullptr; }))
            << "the dialog closes";
        // Blanks only leave the old title, so the first case expects "Login bug" unchanged.
        EXPECT_TRUE(spinUntil([&] { return titleOf(chat.id) == QString::fromUtf8(c.stored); }))
            << titleOf(chat.id).toStdString();
        shownTitle = QString::fromUtf8(c.stored);
        ASSERT_NE(shown.tile(shownTitle), nullptr) << "the list shows the stored title";
    }

    // Typing that begins while the dialog is still opening is kept when it has opened.
    pickChatEntry(shown, shownTitle, QStringLiteral("renameChat"));
    QQuickItem *field = shown.waitFor(QStringLiteral("renameField"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); }));
    // The first letter goes in while the dialog may still be opening and the rest once it has
    // opened; the stored "Quick fix" shows neither part was dropped.
    shown.type(QStringLiteral("Q"));
    QObject *dialog = field->parent();
    // Walks up the field's parents to the first object that has an "opened" property at all;
    // isValid tells a missing property from one that is false.
    while (dialog && !dialog->property("opened").isValid())
        dialog = dialog->parent();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(spinUntil([&] { return dialog->property("opened").toBool(); }));
    shown.type(QStringLiteral("uick fix"));
    shown.press(Qt::Key_Return);
    EXPECT_TRUE(spinUntil([&] { return shown.item(QStringLiteral("renameField")) == nullptr; }));
    EXPECT_TRUE(spinUntil([&] { return titleOf(chat.id) == QStringLiteral("Quick fix"); }))
        << titleOf(chat.id).toStdString();
    shownTitle = QStringLiteral("Quick fix");
    ASSERT_NE(shown.tile(shownTitle), nullptr);

    // Cancel and Escape close it with nothing.
    for (const bool escape : {false, true}) {
        // Run twice, first with the Cancel button, then with Escape.
        pickChatEntry(shown, shownTitle, QStringLiteral("renameChat"));
        ASSERT_NE(shown.waitFor(QStringLiteral("renameField")), nullptr);
        shown.type(QStringLiteral("Other"));
        if (escape)
            shown.press(Qt::Key_Escape);
        else
            shown.click(shown.item(QStringLiteral("cancelButton")));
        EXPECT_TRUE(spinUntil([&] { return shown.item(QStringLiteral("renameField")) == nullptr; }));
        // Waiting for the spawned tasks means no rename is still on its way when the title is
        // read.
        ASSERT_TRUE(testing_support::spawnedTasksEnd());
        EXPECT_EQ(titleOf(chat.id), shownTitle);
    }
}

// The project's row, found by its name.
QQuickItem *projectRow(ShownSidebar &shown, const QString &name)
{
    QQuickItem *found = nullptr;
    spinUntil([&] {
        for (QQuickItem *text : shown.items(QStringLiteral("projectName"))) {
            if (text->property("text").toString() == name)
                return (found = text->parentItem()) != nullptr;
        }
        return false;
    });
    return found;
}

TEST_F(SidebarScreen, ConfirmationsActOnlyThroughTheirButton)
{
    const Project project = addProject(QStringLiteral("api"));
    const ChatSession chat = addChat(project, QStringLiteral("Login bug"));
    addChat(project, QStringLiteral("Docs"));
    ShownSidebar shown(m_world);
    ASSERT_TRUE(shown.ok());

    // Escape, a press outside the dialog and Cancel all answer no.
    enum class Dismiss { escape, outside, cancel };
    for (const Dismiss dismiss : {Dismiss::escape, Dismiss::outside, Dismiss::cancel}) {
        pickChatEntry(shown, QStringLiteral("Login bug"), QStringLiteral("deleteChat"));
        QQuickItem *action = shown.waitFor(QStringLiteral("actionButton"));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(shown.waitForText("Delete \"Login bug\"?"));
        EXPECT_TRUE(shown.waitForText("This chat and its messages are deleted. This cannot be undone."));
        EXPECT_EQ(action->property("text").toString(), "Delete");
        switch (dismiss) {
        case Dismiss::escape:
            shown.press(Qt::Key_Escape);
            break;
        case Dismiss::outside:
            // A press near the bottom-right corner of the 1280 by 820 window stands for a press
            // outside the dialog.
            QTest::mouseClick(&shown.window(), Qt::LeftButton, Qt::NoModifier, QPoint(1200, 780));
            break;
        case Dismiss::cancel:
            shown.click(shown.item(QStringLiteral("cancelButton")));
            break;
        }
        EXPECT_TRUE(spinUntil([&] { return shown.item(QStringLiteral("actionButton")) == nullptr; }));
        ASSERT_TRUE(testing_support::spawnedTasksEnd());
        // getSession answers an optional, so true means the chat is still stored.
        EXPECT_TRUE(runTask(projects()->getSession(chat.id))) << "dismissed, yet deleted";
    }

    pickChatEntry(shown, QStringLiteral("Login bug"), QStringLiteral("deleteChat"));
    shown.click(shown.waitFor(QStringLiteral("actionButton")));
    EXPECT_TRUE(spinUntil([&] { return !runTask(projects()->getSession(chat.id)); }));
    // Only "Docs" is left, so one chat title is shown.
    EXPECT_TRUE(spinUntil([&] { return shown.items(QStringLiteral("chatTitle")).size() == 1; }));

    // Removing the project names it and its folder.
    QQuickItem *row = projectRow(shown, QStringLiteral("api"));
    ASSERT_NE(row, nullptr);
    shown.click(shown.within(row, QStringLiteral("projectOptions")));
    shown.click(shown.waitFor(QStringLiteral("removeProject")));
    ASSERT_NE(shown.waitFor(QStringLiteral("actionButton")), nullptr);
    EXPECT_TRUE(shown.waitForText("Remove \"api\"?"));
    EXPECT_TRUE(shown.waitForText(
        QStringLiteral("Its chats are deleted from Varnel. Files in %1 are not touched.").arg(project.folderPath)));
    EXPECT_EQ(shown.item(QStringLiteral("actionButton"))->property("text").toString(), "Remove");
    // Escape dismisses the remove confirmation as well, and the project stays stored.
    shown.press(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return shown.item(QStringLiteral("actionButton")) == nullptr; }));
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_TRUE(runTask(projects()->getProject(project.id)));

    shown.click(shown.within(row, QStringLiteral("projectOptions")));
    shown.click(shown.waitFor(QStringLiteral("removeProject")));
    // This time the confirmation's own button is pressed, and only this removes the project.
    shown.click(shown.waitFor(QStringLiteral("actionButton")));
    EXPECT_TRUE(spinUntil([&] { return !runTask(projects()->getProject(project.id)); }));
    EXPECT_NE(shown.waitFor(QStringLiteral("addFirstProject")), nullptr) << "the empty list offers a project";
}

TEST_F(SidebarScreen, CollapsingHidesTheChatsAndKeepsTheOpenChat)
{
    const Project project = addProject(QStringLiteral("api"));
    const ChatSession running = addChat(project, QStringLiteral("Refactor"));
    const ChatSession open = addChat(project, QStringLiteral("Docs"));
    ShownSidebar shown(m_world);
    ASSERT_TRUE(shown.ok());
    ASSERT_NE(shown.tile(QStringLiteral("Docs")), nullptr);

    QObject *sidebar = shown.page()->property("sidebar").value<QObject *>();
    ASSERT_NE(sidebar, nullptr);
    // Before any tap the workspace has no open chat, so the sidebar has none to highlight.
    EXPECT_EQ(sidebar->property("openChatId").toString(), QString());
    shown.click(shown.tile(QStringLiteral("Docs")));
    EXPECT_EQ(workspace()->activeSessionId(), open.id) << "a tap opens the chat";
    EXPECT_TRUE(shown.tile(QStringLiteral("Docs"))->property("open").toBool());
    EXPECT_EQ(sidebar->property("openChatId").toString(), open.id);
    EXPECT_EQ(sidebar->property("openProjectId").toString(), project.id);
    // The test page records each chat the sidebar picks.
    EXPECT_EQ(shown.page()->property("pickedChats").toStringList(), QStringList {open.id});

    QQuickItem *row = projectRow(shown, QStringLiteral("api"));
    // A click on the project row itself toggles its collapse.
    shown.click(row);
    EXPECT_TRUE(spinUntil([&] { return shown.items(QStringLiteral("chatTitle")).isEmpty(); })) << "collapsed";
    // The turn starts while the project is collapsed, to check that the hidden tile leaves no
    // spinner behind.
    m_world.scope().read(streamingSessionsProvider)->add(running.id);
    // The expected outcome is an absence, so there is nothing to wait for; settling gives any
    // spinner its chance to appear first.
    shown.settle();
    EXPECT_TRUE(shown.items(QStringLiteral("chatSpinner")).isEmpty()) << "a collapsed project shows no spinner";

    shown.click(row);
    ASSERT_NE(shown.tile(QStringLiteral("Refactor")), nullptr);
    // Exactly one spinner, and it is inside the Refactor tile.
    EXPECT_EQ(shown.items(QStringLiteral("chatSpinner")).size(), 1);
    EXPECT_NE(shown.within(shown.tile(QStringLiteral("Refactor")), QStringLiteral("chatSpinner")), nullptr);
    EXPECT_TRUE(shown.tile(QStringLiteral("Docs"))->property("open").toBool()) << "the highlight stays";
    EXPECT_FALSE(shown.tile(QStringLiteral("Refactor"))->property("open").toBool());
    m_world.scope().read(streamingSessionsProvider)->remove(running.id);
    EXPECT_TRUE(spinUntil([&] { return shown.items(QStringLiteral("chatSpinner")).isEmpty(); }));
}

TEST_F(SidebarScreen, NewChatButtonsAndTheFolderPicker)
{
    ShownSidebar shown(m_world);
    ASSERT_TRUE(shown.ok());
    // The world's file picker answers with a folder the test sets and counts how often it was
    // asked.
    FixedFilePicker &picker = m_world.filePicker();

    // No project: the button opens the folder picker; cancelling it does nothing.
    ASSERT_NE(shown.waitFor(QStringLiteral("addFirstProject")), nullptr);
    shown.click(shown.item(QStringLiteral("newChatButton")));
    // With no project, New chat asks for a folder first, with an accept label that names what the
    // folder is for.
    EXPECT_TRUE(spinUntil([&] { return picker.picks() == 1; }));
    EXPECT_EQ(picker.lastAcceptLabel(), "Add Project");
    // No folder has been set yet, so the pick gives nothing and nothing is created, and no chat is
    // opened.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_TRUE(runTask(projects()->listSessions(QStringLiteral("none"))).isEmpty());
    EXPECT_FALSE(workspace()->hasActiveChat());

    // A chosen folder becomes a project with its first chat open.
    const QString folder = m_world.path(QStringLiteral("alpha"));
    // From here the picker answers with the alpha folder.
    picker.setAnswer(folder);
    shown.click(shown.item(QStringLiteral("addFirstProject")));
    ASSERT_TRUE(spinUntil([&] { return workspace()->hasActiveChat(); }));
    const QString alphaId = workspace()->activeProjectId();
    QObject *sidebar = shown.page()->property("sidebar").value<QObject *>();
    EXPECT_EQ(sidebar->property("openChatId").toString(), workspace()->activeSessionId())
        << "the open chat follows the workspace";
    // A chat that was never renamed shows as "New chat".
    ASSERT_NE(shown.tile(QStringLiteral("New chat")), nullptr);
    EXPECT_TRUE(shown.tile(QStringLiteral("New chat"))->property("open").toBool());

    // The header's plus adds another project through the picker.
    picker.setAnswer(m_world.path(QStringLiteral("beta")));
    shown.click(shown.item(QStringLiteral("addProjectButton")));
    ASSERT_TRUE(spinUntil([&] { return workspace()->activeProjectId() != alphaId; }));
    const QString betaId = workspace()->activeProjectId();
    // Three picks: the first that gave nothing, then alpha, then beta.
    EXPECT_EQ(picker.picks(), 3);

    // With a chat of beta open, "New chat" goes to beta although alpha is listed first.
    const auto chatsOf = [&](const QString &projectId) {
        return runTask(projects()->listSessions(projectId)).size();
    };
    shown.click(shown.item(QStringLiteral("newChatButton")));
    // The chat goes to beta, the project of the open chat, although alpha is listed first.
    ASSERT_TRUE(spinUntil([&] { return chatsOf(betaId) == 2; }));
    EXPECT_EQ(chatsOf(alphaId), 1);
    EXPECT_TRUE(spinUntil([&] { return workspace()->activeProjectId() == betaId; }));

    // The row's plus and its menu entry both add to their own project, and open the new chat.
    QQuickItem *alpha = projectRow(shown, QStringLiteral("alpha"));
    shown.click(shown.within(alpha, QStringLiteral("projectNewChat")));
    ASSERT_TRUE(spinUntil([&] { return chatsOf(alphaId) == 2; }));
    EXPECT_TRUE(spinUntil([&] { return workspace()->activeProjectId() == alphaId; })) << "the new chat opens";
    shown.click(shown.within(alpha, QStringLiteral("projectOptions")));
    shown.click(shown.waitFor(QStringLiteral("projectMenuNewChat")));
    ASSERT_TRUE(spinUntil([&] { return chatsOf(alphaId) == 3; }));
    // The row's buttons add chats directly, so the count stays at three.
    EXPECT_EQ(picker.picks(), 3) << "no picker while there are projects";
    // The settings button only asks the page, which counts the requests.
    EXPECT_EQ(shown.page()->property("settingsRequests").toInt(), 0);
    shown.click(shown.item(QStringLiteral("settingsButton")));
    EXPECT_EQ(shown.page()->property("settingsRequests").toInt(), 1);
}

TEST_F(SidebarScreen, AFailedActionShowsAToastAndTheListStays)
{
    const Project project = addProject(QStringLiteral("api"));
    addChat(project, QStringLiteral("Login bug"));
    ShownSidebar shown(m_world);
    ASSERT_TRUE(shown.ok());
    QQuickItem *row = projectRow(shown, QStringLiteral("api"));
    ASSERT_NE(shown.tile(QStringLiteral("Login bug")), nullptr);

    // The chats table is gone from under the app: creating a chat fails.
    const auto database = m_world.scope().read(databaseProvider);
    // Renaming the sessions table makes the database refuse any new chat.
    runTask(
        database->run([](Connection &c) { c.exec(QStringLiteral("ALTER TABLE sessions RENAME TO sessions_away")); }));
    shown.click(shown.within(row, QStringLiteral("projectNewChat")));
    ToastQueue *toasts = m_world.bridge().toasts();
    ASSERT_TRUE(spinUntil([&] { return toasts->showing(); }));
    EXPECT_TRUE(toasts->current().startsWith(QStringLiteral("Could not create a chat: ")))
        << toasts->current().toStdString();
    // The list keeps its existing tile instead of giving way to the error.
    EXPECT_NE(shown.tile(QStringLiteral("Login bug")), nullptr);
}

// A chat whose turn runs until the test ends: the fake agent sleeps.
void startRunningTurn(ViewWorld &world, const QString &chatId, const QString &message, Watch<ChatController> &watch)
{
    // The watch is kept in the caller's variable so the controller outlives this function while
    // its turn runs.
    watch = world.scope().watch(chatControllerProvider, chatId);
    ASSERT_TRUE(spinUntil([&] { return !watch->state().isLoading; })) << "the chat did not load";
    // spawn starts the send without waiting for it; the turn counts as started once the chat is
    // among the streaming sessions.
    spawn(watch->sendMessage(message));
    ASSERT_TRUE(spinUntil([&] { return world.scope().read(streamingSessionsProvider)->contains(chatId); }))
        << "the turn did not start";
}

TEST_F(SidebarScreen, ShotsWithoutProjects)
{
    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "empty",
            .qml = pageUrl,
            .expectedTexts = {"Varnel", "New chat", "Projects", "No projects yet.", "Add project", "Settings"}});
}

TEST_F(SidebarScreen, ShotsWithProjectsChatsAndARunningTurn)
{
    const Project api = addProject(QStringLiteral("api-server"));
    const Project docs = addProject(QStringLiteral("design-docs"));
    const Project web = addProject(QStringLiteral("Web client"));
    addChat(api, QStringLiteral("Rate limiter for the public endpoints"));
    const ChatSession open = addChat(api, QStringLiteral("Session expiry on refresh"));
    // Left untitled; the screenshot expects the message sent to it among the texts.
    const ChatSession running = addChat(api, QString());
    addChat(docs, QStringLiteral("Onboarding flow copy"));
    addChat(web, QStringLiteral("Dark mode contrast"));
    addChat(web, QStringLiteral("Flaky checkout test"));
    // This chat is opened so it shows highlighted in the shots.
    workspace()->openChat(open);

    // The agent only sleeps, so the turn stays running through all the shots.
    m_world.setAgentScript("sleep 600000\n");
    Watch<ChatController> turn;
    startRunningTurn(m_world, running.id, QStringLiteral("Move the token check into the middleware"), turn);

    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "projects",
            .qml = pageUrl,
            .expectedTexts = {"api-server", "design-docs", "Web client", "Session expiry on refresh",
                "Move the token check into the middleware", "Flaky checkout test", "Settings"}});

    // The floating parts, each opened afresh before every picture.
    const auto opening = [](const QString &projectName, const QString &chatTitle, const QString &entry) {
        // Each prepare returns a callback that takes the root item and is run before every
        // picture.
        return [=](QQuickItem *root) {
            QQuickWindow *window = root->window();
            // Escape first closes whatever the previous picture left open.
            QTest::keyClick(window, Qt::Key_Escape);
            // Whatever menu or dialog was open before is gone (a tooltip stays while the pointer rests).
            ASSERT_TRUE(spinUntil([&] {
                const QList<QObject *> popups = visiblePopups(*window);
                return std::all_of(popups.cbegin(), popups.cend(),
                    [](const QObject *popup) { return popup->inherits("QQuickToolTip"); });
            }));
            ASSERT_TRUE(waitUntilStill(*window));
            QQuickItem *target = nullptr;
            // An empty chat title means the target is a project row, found by its name; otherwise
            // it is a chat tile, found by its title.
            const QString textName = chatTitle.isEmpty() ? QStringLiteral("projectName") : QStringLiteral("chatTitle");
            const QList<QQuickItem *> texts = findAllShown(window->contentItem(), textName);
            // The loop keeps the last matching text.
            for (QQuickItem *text : texts) {
                if (text->property("text").toString() == (chatTitle.isEmpty() ? projectName : chatTitle))
                    target = chatTitle.isEmpty() ? text->parentItem() : text->parentItem()->parentItem();
            }
            ASSERT_NE(target, nullptr);
            // An empty entry means no menu, only a rest of the pointer for the path tooltip.
            if (entry.isEmpty()) {
                // The folder's path shows after the pointer rests on the row's name.
                QQuickItem *name = findShown(target, QStringLiteral("projectName"));
                // 20 pixels in and halfway down lands on the name text.
                QTest::mouseMove(window, name->mapToScene(QPointF(20, name->height() / 2)).toPoint());
                return;
            }
            QQuickItem *options = findShown(
                target, chatTitle.isEmpty() ? QStringLiteral("projectOptions") : QStringLiteral("chatOptions"));
            click(options);
            ASSERT_TRUE(waitForOpenPopup(*window)) << "the menu did not open";
            // "menu" pictures the open menu alone, with no entry picked.
            if (entry == QLatin1String("menu"))
                return;
            QQuickItem *row = findShown(window->contentItem(), entry);
            ASSERT_NE(row, nullptr);
            click(row);
        };
    };
    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "chat-menu",
            .qml = pageUrl,
            .expectedTexts = {"Rename", "Delete"},
            .prepare = opening({}, "Session expiry on refresh", "menu")});
    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "project-menu",
            .qml = pageUrl,
            .expectedTexts = {"New chat", "Remove project"},
            .prepare = opening("design-docs", {}, "menu")});
    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "rename",
            .qml = pageUrl,
            .expectedTexts = {"Rename chat", "Session expiry on refresh", "Cancel", "Rename"},
            .prepare = opening({}, "Session expiry on refresh", "renameChat")});
    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "delete",
            .qml = pageUrl,
            .expectedTexts = {"Delete \"Session expiry on refresh\"?", "This cannot be undone.", "Delete"},
            .prepare = opening({}, "Session expiry on refresh", "deleteChat")});
    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "remove-project",
            .qml = pageUrl,
            .expectedTexts = {"Remove \"design-docs\"?", docs.folderPath, "Remove"},
            .prepare = opening("design-docs", {}, "removeProject")});
    // design-docs collapsed: a closed folder and no chats under it.
    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "collapsed",
            .qml = pageUrl,
            .expectedTexts = {"design-docs", "Web client"},
            .prepare = [](QQuickItem *root) {
                // The prepare runs before each picture, so it clicks only while design-docs is
                // still expanded; an unconditional click would expand it again.
                const QList<QQuickItem *> titles = findAllShown(root, QStringLiteral("chatTitle"));
                const bool expanded = std::any_of(titles.cbegin(), titles.cend(),
                    [](QQuickItem *title) { return title->property("text").toString() == "Onboarding flow copy"; });
                if (!expanded)
                    return;
                const QList<QQuickItem *> names = findAllShown(root, QStringLiteral("projectName"));
                for (QQuickItem *name : names) {
                    // A click 10 pixels into the name, halfway down, collapses the project.
                    if (name->property("text").toString() == "design-docs")
                        click(name, {10, name->height() / 2});
                }
                // Away from the row, or its path would show.
                QTest::mouseMove(root->window(), QPoint(600, 500));
            }});
    takeScreenshots(m_world,
        {.family = "sidebar",
            .name = "path-tip",
            .qml = pageUrl,
            .expectedTexts = {web.folderPath},
            .prepare = opening("Web client", {}, {})});
    // The running turn is stopped before the test ends, so the sleeping agent is not left working.
    runTask(turn->stopStreaming());
}

} // namespace
