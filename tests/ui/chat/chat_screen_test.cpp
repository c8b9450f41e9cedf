// The chat screen in a window over a real scope: the placeholders with no chat open, the pane of
// an open chat with its top bar, real turns of the fake agent program (streamed, settled, cut off
// by a limit and taken over by the next agent, failed into the banner), the commands as typed,
// restoring after the question, older pages, and a pane made anew for every chat.

#include "ui/view_items.h"

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "conversation/checkpoint_service.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "support/random_id.h"
#include "ui/chat/chat_pane_controller.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/file_picker.h"
#include "ui/shell/toast_queue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

// The screen is loaded from the application's Qt resources, so each test shows the same QML file
// the app uses.
const QUrl chatScreenUrl(u"qrc:/qt/qml/Varnel/chat/ChatScreen.qml"_s);
// The longest wait for a turn that runs the agent program as a real process; the shorter waits use
// the default of spinUntil.
constexpr auto turnTime = std::chrono::seconds(20);

// Each test gets its own ViewWorld, with its scope, folders, bridge and file picker, so chats,
// projects and agent settings never carry over from one test to the next.
class ChatScreenTest : public testing::Test
{
protected:
    // The toast queue belongs to the world's bridge; the fixture only borrows the pointer, so it
    // stays valid while m_world lives.
    ChatScreenTest() { m_toasts = m_world.bridge().toasts(); }

    // Members are destroyed in reverse order of declaration, so the shown view goes before
    // m_world; the body still stops the turn and closes the window first, while the scope can
    // still be read.
    ~ChatScreenTest() override
    {
        // A turn still running would outlive the world's scope otherwise.
        if (!m_chatId.isEmpty()) {
            // An empty m_chatId means no chat was opened, or its project was removed, so there is
            // nothing to stop.
            auto chat = m_world.scope().read(chatControllerProvider, m_chatId);
            runTask(chat->stopStreaming());
        }
        closeScreen();
    }

    // A project folder; a git repository unless told otherwise.
    QString folder(const QString &name, bool repository = true)
    {
        // Every name gets its own folder under the world's path, so two calls with different names
        // never share files.
        const QString path = m_world.path(name);
        // notes.txt starts as "v1", the content the restore test expects to get back.
        writeFile(path + u"/notes.txt"_s, "v1\n");
        if (repository) {
            // The branch is named with -b so the repository does not depend on the machine's
            // default branch setting.
            git(path, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
        }
        return path;
    }

    // Static because it needs no fixture state; the ASSERTs return from this function only, so the
    // test that called it keeps running after a failure.
    static void git(const QString &folder, const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // GIT_CONFIG_NOSYSTEM keeps the system-wide git configuration out, so hooks or settings on
        // the machine cannot change what the command does.
        env.insert(u"GIT_CONFIG_NOSYSTEM"_s, u"1"_s);
        process.setProcessEnvironment(env);
        process.start(u"git"_s, arguments);
        // Ten seconds at most; a hung git fails the assertion instead of blocking the test.
        ASSERT_TRUE(process.waitForFinished(10000));
        // On failure, git's error output is printed with the exit code.
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Adds the folder's project through the workspace, which opens a chat in it.
    QString openProject(const QString &path)
    {
        // Goes through the workspace rather than the repository so that a chat is opened and made
        // active, which gives the id stored below.
        const auto workspace = m_world.scope().read(workspaceControllerProvider);
        runTask(workspace->addProject(path));
        // EXPECT rather than ASSERT: the function still returns, possibly with an empty id, which
        // the destructor then skips.
        EXPECT_TRUE(workspace->hasActiveChat());
        // Stored so that the destructor stops any turn still running in this chat.
        m_chatId = workspace->activeSessionId();
        return m_chatId;
    }

    // The fake agent's next runs play these steps.
    void script(const QByteArray &steps, const QString &agent = fakeAgentId) { m_world.setAgentScript(steps, agent); }

    // A second agent after the fake one, playing scripts/relay.steps.
    void addRelayAgent()
    {
        // The agent is saved through the settings controller, so it joins the agents that a limit
        // can hand a turn to.
        const auto agents = m_world.scope().read(agentSettingsProvider);
        ProviderConfig relay;
        relay.id = u"relay"_s;
        relay.name = u"Relay Agent"_s;
        // Plain output: the relay's lines are read as text, not as a structured stream.
        relay.outputFormat = OutputFormat::plain;
        relay.priority = 2;
        // FAKE_AGENT_PATH is joined to the empty literals beside it into one UTF-16 string; the
        // detect script only has to answer a version check, while the run script plays the turn.
        relay.detectCommand = {u"" FAKE_AGENT_PATH ""_s, u"--script"_s, m_world.folder() + u"/scripts/version.steps"_s};
        relay.runCommand = {u"" FAKE_AGENT_PATH ""_s, u"--script"_s, m_world.folder() + u"/scripts/relay.steps"_s};
        runTask(agents->saveAgent(relay));
    }

    // The fake agent knows its limit message by this phrase.
    void fakeKnowsItsLimit()
    {
        // Resolving the built-ins against the saved settings gives the configs as they stand now;
        // only the fake agent's entry is changed.
        const auto agents = m_world.scope().read(agentSettingsProvider);
        // The loop copies each config by value, so changing limitPatterns touches only the copy
        // that saveAgent then stores.
        for (ProviderConfig config : agents->state().settings.resolve(AgentSettingsController::builtIns())) {
            if (config.id != fakeAgentId)
                continue;
            // The fake agent's scripts print "Usage limit reached"; the tests expect that line to
            // count as a limit even though its case differs from this pattern.
            config.limitPatterns = {u"usage limit reached"_s};
            runTask(agents->saveAgent(config));
        }
    }

    // Writes straight into the transcript repository, bypassing the chat controller, so messages
    // can exist before the screen ever loads them.
    ChatMessage addMessage(const QString &chatId, MessageRole role, const QString &content)
    {
        // Each message gets a fresh random id; the order in which they are inserted is the order
        // in which the tests number them.
        const auto transcript = m_world.scope().read(transcriptRepositoryProvider);
        return runTask(
            transcript->insertMessage({.content = content, .id = newRandomId(), .role = role, .sessionId = chatId}));
    }

    // The screen in a window of its own, 1280 x 820.
    void show()
    {
        // A new ShownView gives a window of its own; the old one, if any, is destroyed by the
        // unique_ptr reset.
        m_shown = std::make_unique<ShownView>(m_world, chatScreenUrl);
        m_root = m_shown->root();
        // An ASSERT here returns from show() only; callers then find m_root null.
        ASSERT_TRUE(m_root);
    }
    // Closes the window and the screen in it.
    void closeScreen()
    {
        // m_root belongs to the shown view, so it is cleared together with it and never left
        // dangling.
        m_shown.reset();
        m_root = nullptr;
    }

    // Null while no chat is open; the tests use that to tell the placeholder from a pane.
    [[nodiscard]] QQuickItem *pane() const { return qvariant_cast<QQuickItem *>(m_root->property("pane")); }
    [[nodiscard]] ChatPaneController *controller() const
    {
        // Dereferences pane(), so it may only be called once a pane exists.
        return qvariant_cast<ChatPaneController *>(pane()->property("controller"));
    }
    [[nodiscard]] QString composerText() const
    {
        // The text as the composer holds it, which may differ from what was typed once a command
        // has cleared it.
        return pane()->property("composer").value<QObject *>()->property("text").toString();
    }

    void waitLoaded()
    {
        // pane() is checked first so that the && stops before controller() could dereference a
        // null pane.
        ASSERT_TRUE(spinUntil([&] { return pane() && !controller()->loading() && controller()->composerEnabled(); }))
            << "the chat did not load";
    }

    // Types the text into the composer as a user does, then presses Enter.
    void typeAndSend(const QString &text)
    {
        // Text is set through the composer's own method, with a QVariant argument as its QML
        // signature takes, rather than typed key by key.
        QObject *composer = pane()->property("composer").value<QObject *>();
        // After setText, focusField has to hand focus to the edit field, or the key presses below
        // land elsewhere.
        QMetaObject::invokeMethod(composer, "setText", Q_ARG(QVariant, text));
        QMetaObject::invokeMethod(composer, "focusField");
        // Waits until the focused item is the QQuickTextEdit itself, since the window delivers key
        // events to the item with active focus.
        ASSERT_TRUE(spinUntil([&] {
            return m_shown->window().activeFocusItem() != nullptr
                && QByteArray(m_shown->window().activeFocusItem()->metaObject()->className()) == "QQuickTextEdit";
        })) << "the composer took no focus";
        // Enter with the menu open would pick its row instead.
        if (controller()->suggestions()->open())
            QTest::keyClick(&m_shown->window(), Qt::Key_Escape);
        // Return sends the text, as a user's Enter does.
        QTest::keyClick(&m_shown->window(), Qt::Key_Return);
    }

    // Reads what was stored, not the controller's state: it shows what actually reached the
    // transcript.
    [[nodiscard]] QList<ChatMessage> stored(const QString &chatId)
    {
        // loadLatest returns the newest page, which in these tests holds every message.
        return runTask(m_world.scope().read(transcriptRepositoryProvider)->loadLatest(chatId));
    }

    // Screenshots build their own copy of the screen from the QML file; prepare runs on that
    // copy's root before the picture is taken.
    [[nodiscard]] Shot shot(const QString &name, QStringList expected, std::function<void(QQuickItem *)> prepare = {})
    {
        return {.family = u"chat"_s,
            .name = name,
            .qml = chatScreenUrl,
            .expectedTexts = std::move(expected),
            .prepare = std::move(prepare)};
    }

    // Declared first, so it is built before every other member and destroyed after them.
    ViewWorld m_world;
    // Not owned: the bridge owns the queue.
    ToastQueue *m_toasts = nullptr;
    // Empty until a chat is opened; cleared again when its project goes away.
    QString m_chatId;
    // Null while no window is shown; the screenshot helpers need none.
    std::unique_ptr<ShownView> m_shown;
    // Owned by m_shown; null whenever m_shown is.
    QQuickItem *m_root = nullptr;
};

// With no project at all, the screen shows the placeholder that asks for one.
TEST_F(ChatScreenTest, withNoProjectThePlaceholderOffersToAddOne)
{
    // The pictures come before show(), since takeScreenshots builds its own screen.
    takeScreenshots(m_world,
        shot(u"no-project"_s,
            {u"Add a project to start"_s,
                u"A project is a folder on your computer. The agents work inside it and take over from each other when one runs out."_s,
                u"Add project"_s}));

    show();
    // The button lives inside the placeholder item, so the lookup starts there.
    QQuickItem *add = findItem(findItem(m_root, u"noChatSelected"_s), u"addProjectButton"_s);
    // A cancelled folder picker changes nothing.
    click(add);
    // The picker has no answer yet, so this first pick counts as a cancelled one.
    ASSERT_TRUE(spinUntil([&] { return m_world.filePicker().picks() == 1; }));
    // Any task the click started must end before the check that no pane appeared, or the check
    // could pass too early.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    // Still no pane: a cancelled pick adds no project.
    EXPECT_EQ(pane(), nullptr);
    // A chosen folder becomes the project, and a chat of it opens in a pane.
    const QString path = folder(u"shop"_s);
    // The picker now returns the folder, and the second click turns it into a project.
    m_world.filePicker().setAnswer(path);
    click(add);
    // The pane appears only once the workspace has added the project and opened a chat in it.
    ASSERT_TRUE(spinUntil([&] { return pane() != nullptr; }));
    // Read from the pane, because this path never goes through openProject.
    m_chatId = controller()->chatId();
    waitLoaded();
    EXPECT_EQ(controller()->folder(), path);
    // The placeholder stays in the tree but is hidden behind the pane.
    EXPECT_FALSE(findItem(m_root, u"noChatSelected"_s)->isVisible());
}

// A project that exists with no chat open in it.
TEST_F(ChatScreenTest, withProjectsButNoChatOpenThePlaceholderSaysPickOne)
{
    // Added through the repository, not through the workspace, whose addProject opens a chat; this
    // way none is active.
    const auto projects = m_world.scope().read(projectRepositoryProvider);
    runTask(projects->addProject(folder(u"shop"_s)));
    takeScreenshots(
        m_world, shot(u"no-chat"_s, {u"Pick a chat"_s, u"Choose a chat in the sidebar, or start a new one."_s}));
}

TEST_F(ChatScreenTest, aRealTurnStreamsItsTextThenSettlesTheReply)
{
    // The project opens before show(), so the screen starts with its chat already active.
    openProject(folder(u"shop"_s));
    // The agent finishes only once the pictures of its streaming reply are taken.
    const QString finish = m_world.path(u"markers"_s) + u"/finish"_s;
    script("out Reading the form first.\nsleep 250\nout The e-mail field had no check.\nwait-for " + finish.toUtf8()
        + "\nout Done: the form now checks the e-mail address.\n");
    // The screen is shown after the script is set, so the turn about to start will play it.
    show();
    waitLoaded();
    typeAndSend(u"Fix the login form"_s);
    // The message has already gone, so the composer is expected empty straight after Enter.
    EXPECT_TRUE(composerText().isEmpty()) << "a sent message leaves the composer";
    // The same controller the pane uses; the scope hands out one per chat id.
    auto chat = m_world.scope().read(chatControllerProvider, m_chatId);
    // The controller has the second line before the screen is checked for it.
    ASSERT_TRUE(spinUntil([&] { return chat->streamingText().contains(u"no check"_s); }, turnTime));
    ASSERT_TRUE(spinUntil([&] { return shows(m_root, u"The e-mail field had no check."_s); }));
    // The pane counts the turn as running while the agent still waits for the marker.
    EXPECT_TRUE(controller()->streaming());
    // The window is closed before the pictures, which build their own screen of the same chat.
    closeScreen();

    // The turn is still blocked, so the pictures show a reply in progress.
    takeScreenshots(m_world,
        shot(u"streaming"_s,
            {u"Fix the login form"_s, u"Reading the form first."_s, u"The e-mail field had no check."_s,
                u"Fake Agent is replying"_s}));

    // Creating the marker lets the agent print its last line and end.
    writeFile(finish, "");
    // The turn has settled once the chat stops streaming.
    ASSERT_TRUE(spinUntil([&] { return !chat->state().isStreaming; }, turnTime));
    const QList<ChatMessage> messages = stored(m_chatId);
    // Two stored messages: the user's and the settled reply.
    ASSERT_EQ(messages.size(), 2);
    // The settled reply contains the line printed after the marker.
    EXPECT_TRUE(messages[1].content.contains(u"Done: the form now checks the e-mail address."_s));
    takeScreenshots(m_world,
        shot(u"settled"_s,
            {u"Fix the login form"_s, u"Done: the form now checks the e-mail address."_s, u"Fake Agent"_s, u"shop"_s}));
}

// A limit during a turn hands it to the next agent, with a notice in the list.
TEST_F(ChatScreenTest, aLimitHandsTheTurnToTheNextAgentWithItsNoticeInTheList)
{
    // Both agents must be set up before the chat opens.
    addRelayAgent();
    fakeKnowsItsLimit();
    openProject(folder(u"shop"_s));
    // Output first, then the limit line on standard error and a failing exit; the limit pattern is
    // what should count as a limit here, not the exit code alone.
    script("out Starting on the parser.\nerr Usage limit reached. Try again in 2 hours.\nexit 1\n");
    // The relay's script is set separately, keyed by its id.
    script("out Finished the parser where Fake Agent stopped.\n", u"relay"_s);
    show();
    waitLoaded();
    typeAndSend(u"Refactor the parser"_s);
    // Watched rather than read, in the same way the later tests that keep state across screens use
    // it.
    auto chat = m_world.scope().watch(chatControllerProvider, m_chatId);
    // The turn is over only when streaming has stopped with relay as the active provider.
    const bool handedOver = spinUntil(
        [&] { return !chat->state().isStreaming && chat->state().activeProviderId == u"relay"_s; }, turnTime);
    // The list goes to standard error before the assertion, so a failed handover leaves the chat's
    // messages in the log.
    for (const ChatMessage &message : chat->state().messages)
        std::cerr << int(message.role) << ": " << message.content.toStdString() << "\n";
    // On failure the chat's error message, if any, is printed.
    ASSERT_TRUE(handedOver) << chat->state().errorMessage.value_or(QString()).toStdString();
    ASSERT_TRUE(spinUntil([&] { return shows(m_root, u"Finished the parser where Fake Agent stopped."_s); }));
    // The last handoff message wins if there are several.
    QString notice;
    for (const ChatMessage &message : chat->state().messages) {
        if (message.role == MessageRole::handoff)
            notice = message.content;
    }
    // The notice names the agent that hit its limit and ends with the one that took over.
    EXPECT_TRUE(notice.startsWith(u"Fake Agent hit its usage limit"_s)) << notice.toStdString();
    EXPECT_TRUE(notice.endsWith(u"Switched to Relay Agent."_s)) << notice.toStdString();
    EXPECT_TRUE(shows(m_root, notice));
    // The pane's agent name follows the active provider.
    EXPECT_EQ(controller()->agentName(), u"Relay Agent"_s);
    closeScreen();

    // The composer's placeholder now names the relay agent.
    takeScreenshots(m_world,
        shot(
            u"limit-switch"_s, {notice, u"Finished the parser where Fake Agent stopped."_s, u"Message Relay Agent"_s}));
}

// A failed turn shows the error banner until it is dismissed.
TEST_F(ChatScreenTest, aFailedTurnShowsTheBannerUntilDismissed)
{
    // A folder that is no repository, so the same chat also shows the no-restore-points marker in
    // the pictures.
    openProject(folder(u"shop"_s, false));
    // An error line and a non-zero exit, with no limit pattern set, so the turn fails instead of
    // being handed over.
    script("err fatal: the sandbox refused to start\nexit 2\n");
    show();
    waitLoaded();
    // The error lives in the chat's controller only: the test keeps it across the screens it builds.
    auto chat = m_world.scope().watch(chatControllerProvider, m_chatId);
    typeAndSend(u"Run the tests"_s);
    // The banner's text comes from the controller's errorMessage.
    ASSERT_TRUE(spinUntil([&] { return !controller()->errorMessage().isEmpty(); }, turnTime));
    const QString error = controller()->errorMessage();
    // The message includes the agent's error output.
    EXPECT_TRUE(error.contains(u"the sandbox refused to start"_s)) << error.toStdString();
    ASSERT_TRUE(spinUntil([&] { return shows(m_root, error); }));
    closeScreen();

    // The banner picture also shows the marker and the project name.
    takeScreenshots(m_world, shot(u"banner"_s, {error, u"No restore points"_s, u"shop"_s}));
    // The marker's tooltip, as the pointer rests on it.
    Shot tip = shot(u"no-restore-points"_s,
        {u"This folder is not a git repository, so Varnel cannot save restore points before agents change files. Run \"git init\" in it to turn them on."_s},
        [](QQuickItem *root) {
            // The prepare step runs on the screenshot's own root, so it finds the marker there.
            QQuickItem *marker = findItem(root, u"noRestorePoints"_s);
            // Its assertions return from the lambda only.
            ASSERT_TRUE(marker);
            // Shown once the chat knows its folder is no repository, and laid out.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(root->window()));
            // The marker must be visible with a width before its centre can be found.
            ASSERT_TRUE(spinUntil([&] { return marker->isVisible() && marker->width() > 0; }));
            (void)root->window()->grabWindow();
            // From outside the marker first: the tooltip waits for the pointer to enter.
            QTest::mouseMove(root->window(), QPoint(root->window()->width() - 5, root->window()->height() / 2));
            // The centre in scene coordinates, where mouse events are given.
            const QPointF centre = marker->mapToScene(QPointF(marker->width() / 2, marker->height() / 2));
            // A second move just after the first.
            QTest::mouseMove(root->window(), centre.toPoint());
            QTest::mouseMove(root->window(), centre.toPoint() + QPoint(2, 0));
        });
    // The tooltip picture is taken only after the prepare step has run.
    takeScreenshots(m_world, tip);

    // A new screen for the same chat still shows the error.
    show();
    // The error is still there, since it lives in the watched controller.
    ASSERT_TRUE(spinUntil([&] { return shows(m_root, error); }));
    QQuickItem *dismiss = findItem(m_root, u"dismissError"_s);
    // Dismissing clears the controller's error, and the banner row hides with it.
    click(dismiss);
    EXPECT_TRUE(spinUntil([&] { return controller()->errorMessage().isEmpty(); }));
    EXPECT_FALSE(findItem(m_root, u"errorBannerRow"_s)->isVisible());
}

// The top bar shows the chat's title, the project name and the restore-point marker.
TEST_F(ChatScreenTest, theTopBarShowsTheTitleTheProjectAndTheRestorePointMarkerOnlyWhenKnown)
{
    // Each case is a folder with or without git, and whether the marker should show.
    struct {
        bool repository;
        bool marker;
    } const cases[] = {{true, false}, {false, true}};
    for (const auto &c : cases) {
        // A separate folder, and so a separate project, for each case.
        const QString path = folder(c.repository ? u"with-git"_s : u"without-git"_s, c.repository);
        openProject(path);
        // Renamed before show(), so the title must come through the controller.
        runTask(m_world.scope().read(workspaceControllerProvider)->renameChat(m_chatId, u"Fix the login form"_s));
        show();
        waitLoaded();
        auto chat = m_world.scope().read(chatControllerProvider, m_chatId);
        // isGitRepo has no value until the folder has been checked; checking the marker before
        // that could see it hidden only because the answer is not known yet.
        ASSERT_TRUE(spinUntil([&] { return chat->state().isGitRepo.has_value(); }));
        ASSERT_TRUE(spinUntil([&] { return controller()->title() == u"Fix the login form"_s; }));
        (void)m_shown->window().grabWindow();
        EXPECT_TRUE(shows(m_root, u"Fix the login form"_s));
        // The label holds the folder's last path part.
        EXPECT_EQ(findItem(m_root, u"projectLabel"_s)->property("text").toString(), QFileInfo(path).fileName());
        EXPECT_EQ(findItem(m_root, u"noRestorePoints"_s)->isVisible(), c.marker) << path.toStdString();
        EXPECT_TRUE(findItem(m_root, u"instructionsButton"_s)->isVisible());
        EXPECT_TRUE(findItem(m_root, u"provider-picker"_s)->isVisible());
        // Each round closes its window, so the next show() builds a fresh one.
        closeScreen();
    }
}

// Commands typed into the composer refuse or confirm with a toast.
TEST_F(ChatScreenTest, typedCommandsRefuseOrConfirmWithAToast)
{
    // A second agent, so /switch has one to pick and the hint lists both ids.
    addRelayAgent();
    openProject(folder(u"shop"_s));
    show();
    waitLoaded();
    // kept tells whether the composer still holds the typed text afterwards.
    struct {
        QString text;
        QString toast;
        bool kept;
    } const cases[] = {
        {u"/plan"_s, u"Type the task after /plan, e.g. \"/plan add a login page\"."_s, true},
        {u"/switch nobody"_s, u"No agent called \"nobody\". Try: fake, relay."_s, true},
        {u"/switch relay"_s, u"This chat now uses Relay Agent. Type /auto to switch back."_s, false},
        {u"/model gpt-5"_s, u"Relay Agent's model can't be chosen from Varnel."_s, true},
        {u"/stop"_s, u"Nothing is running."_s, false},
        {u"/auto"_s, u"Auto: Varnel picks the agent and switches on limits."_s, false},
    };
    for (const auto &c : cases) {
        // Cleared before each command, so a toast left from the one before cannot match.
        m_toasts->clear();
        typeAndSend(c.text);
        // Waits for the toast, as it may show a little after Enter.
        EXPECT_TRUE(spinUntil([&] { return m_toasts->current() == c.toast; }))
            << c.text.toStdString() << ": " << m_toasts->current().toStdString();
        // A refused command keeps its text; a confirmed one clears the composer.
        EXPECT_EQ(composerText(), c.kept ? c.text : QString()) << c.text.toStdString();
        if (c.text == u"/switch relay"_s) {
            auto chat = m_world.scope().read(chatControllerProvider, m_chatId);
            // Switching pins the relay agent in the chat's state.
            EXPECT_EQ(chat->state().pinnedProviderId, u"relay"_s);
        }
    }
    // Nothing of it reached the agent.
    EXPECT_TRUE(stored(m_chatId).isEmpty());
}

// Restoring asks first, and only the action button restores the files.
TEST_F(ChatScreenTest, restoringAsksFirstAndOnlyTheActionButtonRestores)
{
    // The folder is a repository, so the turn can leave a restore point.
    const QString path = folder(u"shop"_s);
    openProject(path);
    // The script changes notes.txt to "v2" before it prints its line.
    script("write-file notes.txt v2\\n\nout Changed the notes.\n");
    show();
    waitLoaded();
    typeAndSend(u"Update the notes"_s);
    auto chat = m_world.scope().read(chatControllerProvider, m_chatId);
    // The turn is done once streaming stops and a checkpoint id exists.
    ASSERT_TRUE(
        spinUntil([&] { return !chat->state().isStreaming && !chat->state().checkpointIds.isEmpty(); }, turnTime));
    // An empty result if the file cannot be opened.
    const auto notes = [&] {
        QFile file(path + u"/notes.txt"_s);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The agent's write has landed before any restore is tried.
    ASSERT_EQ(notes(), "v2\n");

    // The dialog is a child of the pane, found by its object name.
    QObject *dialog = pane()->findChild<QObject *>(u"restoreDialog"_s);
    ASSERT_TRUE(dialog);
    // The first message in the chat is the user's, which the restore goes back to.
    const QString userId = chat->state().messages.first().id;
    // Emits the list's restoreRequested signal, as its restore control does, then waits for the
    // dialog to open.
    const auto askRestore = [&] {
        QMetaObject::invokeMethod(
            pane()->property("messageList").value<QObject *>(), "restoreRequested", Q_ARG(QString, userId));
        ASSERT_TRUE(spinUntil([&] { return dialog->property("opened").toBool(); }));
    };
    // Each way of closing must leave the dialog hidden and start no restore.
    const auto closeBy = [&](const std::function<void()> &how) {
        askRestore();
        how();
        ASSERT_TRUE(spinUntil([&] { return !dialog->property("visible").toBool(); }));
        // A restore, had one started, would have ended by then.
        ASSERT_TRUE(testing_support::spawnedTasksEnd());
    };

    // A press outside it, Escape, and Cancel restore nothing.
    closeBy([&] { QTest::mouseClick(&m_shown->window(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20)); });
    // Escape closes the dialog without restoring.
    closeBy([&] { QTest::keyClick(&m_shown->window(), Qt::Key_Escape); });
    askRestore();
    // The dialog's buttons are looked up from the window's content item, not from the pane.
    click(findItem(m_shown->window().contentItem(), u"cancelButton"_s));
    ASSERT_TRUE(spinUntil([&] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    // After three ways of closing, the file still holds the agent's "v2".
    EXPECT_EQ(notes(), "v2\n");
    EXPECT_FALSE(chat->state().isRestoring);

    // The action button does restore.
    askRestore();
    click(findItem(m_shown->window().contentItem(), u"actionButton"_s));
    // The file goes back to "v1", as folder() first wrote it.
    ASSERT_TRUE(spinUntil([&] { return notes() == "v1\n" && !chat->state().isRestoring; }, turnTime));
    // The chat then confirms the restore, naming the message it went back to.
    EXPECT_TRUE(spinUntil([&] { return shows(m_root, u"Files restored to before \"Update the notes\"."_s); }));
}

// The restore question, pictured for a chat that has a turn to go back to.
TEST_F(ChatScreenTest, theRestoreQuestion)
{
    // No window of its own: the turn is run on the controller, and the picture builds the screen.
    openProject(folder(u"shop"_s));
    script("out Changed the notes.\n");
    // Watched so the controller, with its turn and checkpoint, outlives the reads below.
    auto chat = m_world.scope().watch(chatControllerProvider, m_chatId);
    // The chat has loaded before a message is sent through it.
    ASSERT_TRUE(spinUntil([&] { return !chat->state().isLoading; }));
    // Sent through the controller directly, with no composer.
    runTask(chat->sendMessage(u"Update the notes"_s));
    ASSERT_TRUE(
        spinUntil([&] { return !chat->state().isStreaming && !chat->state().checkpointIds.isEmpty(); }, turnTime));
    // The picture's prepare step needs the id of the user's message.
    const QString userId = chat->state().messages.first().id;
    // The question as the dialog shows it, with both buttons.
    takeScreenshots(m_world,
        shot(u"restore-question"_s,
            {u"Restore files?"_s,
                u"Files in this project go back to how they were at this point. Changes made after it, by agents or by you, are undone."_s,
                u"The current files are saved first, so you can restore them again from the note this adds. Ignored files and your staged changes are not touched."_s,
                u"Cancel"_s, u"Restore files"_s},
            [userId](QQuickItem *root) {
                // The lambda captures userId by value, as it runs later on the picture's own root.
                auto *pane = qvariant_cast<QQuickItem *>(root->property("pane"));
                // The message list has to exist before its signal can be sent.
                ASSERT_TRUE(spinUntil([&] { return pane->property("messageList").value<QObject *>() != nullptr; }));
                QMetaObject::invokeMethod(
                    pane->property("messageList").value<QObject *>(), "restoreRequested", Q_ARG(QString, userId));
            }));
}

// Scrolling near the top loads the older page.
TEST_F(ChatScreenTest, scrollingNearTheTopLoadsTheOlderPage)
{
    // Added before show(), straight into the repository.
    openProject(folder(u"shop"_s));
    // 120 messages alternating user and assistant, starting with a user one at 1.
    for (int i = 1; i <= 120; ++i)
        addMessage(m_chatId, i % 2 ? MessageRole::user : MessageRole::assistant, u"message %1"_s.arg(i));
    show();
    waitLoaded();
    auto chat = m_world.scope().read(chatControllerProvider, m_chatId);
    // Only the newest 50 come with the first load.
    ASSERT_EQ(chat->state().messages.size(), 50);
    // Laid out at its newest end; an older page, had that asked for one, would have come.
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    // Still 50: opening at the newest end asks for nothing older.
    EXPECT_EQ(chat->state().messages.size(), 50) << "the newest end is far from the top";

    // The scrolling view inside the message list.
    QQuickItem *list
        = qvariant_cast<QQuickItem *>(pane()->property("messageList").value<QObject *>()->property("view"));
    ASSERT_TRUE(list);
    // Moving the view to this end brings in older pages.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    // At least 100 messages once the next older page has come.
    EXPECT_TRUE(spinUntil([&] { return chat->state().messages.size() >= 100; }));
    // The view is away from its y end, which a send has to bring it back to.
    ASSERT_FALSE(list->property("atYEnd").toBool());

    // Sending from up there moves the list down to the new message.
    script("out Seen.\n");
    typeAndSend(u"And now?"_s);
    // A send scrolls the list to its newest message.
    EXPECT_TRUE(spinUntil([&] { return list->property("atYEnd").toBool(); })) << "the list stayed where it was";
    // Waits for the turn to end, so none is left running at teardown.
    EXPECT_TRUE(spinUntil([&] { return !chat->state().isStreaming; }, turnTime));
}

// When every agent is limited, the composer says when the message goes.
TEST_F(ChatScreenTest, whenEveryAgentIsLimitedTheComposerSaysWhenTheMessageGoes)
{
    // No relay is added, so the fake agent is the only one and has no one to hand its turn to.
    fakeKnowsItsLimit();
    openProject(folder(u"shop"_s));
    // The limit line with a failing exit, so the turn waits for the agent's reset.
    script("err Usage limit reached. Try again in 2 hours.\nexit 1\n");
    show();
    waitLoaded();
    typeAndSend(u"Write the release notes"_s);
    auto chat = m_world.scope().watch(chatControllerProvider, m_chatId);
    // waitingUntil gets a value once the turn is queued for later.
    ASSERT_TRUE(spinUntil([&] { return chat->state().waitingUntil.has_value(); }, turnTime));
    // The line names the agent and when it resets.
    const QString line = controller()->queuedLine();
    EXPECT_TRUE(line.startsWith(u"Queued. Sends when Fake Agent resets ("_s)) << line.toStdString();
    EXPECT_TRUE(spinUntil([&] { return shows(m_root, line); }));
    EXPECT_TRUE(controller()->streaming()) << "a queued turn counts as running: the stop button shows";

    // Stopping it gives the composer back its usual line.
    typeAndSend(u"/stop"_s);
    // /stop clears the waiting time and the composer's queued line.
    EXPECT_TRUE(spinUntil([&] { return !chat->state().waitingUntil && controller()->queuedLine().isEmpty(); }));
}

// Commands open their dialogs, and /new opens a fresh chat.
TEST_F(ChatScreenTest, commandsOpenTheirDialogsAndNewOpensAFreshChat)
{
    openProject(folder(u"shop"_s));
    show();
    waitLoaded();
    // Dialogs show in the window's content item, outside the pane.
    QQuickItem *overlay = m_shown->window().contentItem();

    // /usage opens the agents-and-limits dialog and clears the composer.
    typeAndSend(u"/usage"_s);
    EXPECT_TRUE(spinUntil([&] { return shows(overlay, u"Agents and limits"_s); }));
    EXPECT_TRUE(composerText().isEmpty());
    QTest::keyClick(&m_shown->window(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !shows(overlay, u"Agents and limits"_s); }));

    // /rules, an alias for /instructions, opens the project's instructions.
    typeAndSend(u"/rules"_s);
    EXPECT_TRUE(spinUntil([&] { return shows(overlay, u"Instructions for shop"_s); }));
    QTest::keyClick(&m_shown->window(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !shows(overlay, u"Instructions for shop"_s); }));

    // /skills emits skillsRequested on the screen's root; the spy counts it.
    QSignalSpy skills(m_root, SIGNAL(skillsRequested(QString)));
    typeAndSend(u"/skills"_s);
    ASSERT_TRUE(spinUntil([&] { return skills.count() == 1; }));
    // The signal carries the chat's folder.
    EXPECT_EQ(skills.first().first().toString(), controller()->folder());

    // The model dialog starts from the chat's model; closing it keeps everything as it was.
    typeAndSend(u"/model"_s);
    // The model dialog is a child of the pane.
    QObject *dialog = pane()->findChild<QObject *>(u"modelDialog"_s);
    ASSERT_TRUE(spinUntil([&] { return dialog->property("opened").toBool(); }));
    // Escape closes the dialog without choosing a model.
    QTest::keyClick(&m_shown->window(), Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_TRUE(composerText().isEmpty()) << "a cancelled choice still ran the command";

    // The old chat id and pane, to compare against after /new.
    const QString before = m_chatId;
    QObject *oldPane = pane();
    // /new opens a new chat in the workspace.
    typeAndSend(u"/new"_s);
    const auto workspace = m_world.scope().read(workspaceControllerProvider);
    // The workspace's active chat changes.
    ASSERT_TRUE(spinUntil([&] { return workspace->activeSessionId() != before; }));
    // The screen then shows a new pane for the new chat.
    EXPECT_TRUE(spinUntil([&] { return pane() && pane() != oldPane && controller()->chatId() != before; }));
}

// Every chat gets a fresh pane.
TEST_F(ChatScreenTest, everyChatGetsAFreshPane)
{
    // The project's first chat.
    const QString first = openProject(folder(u"shop"_s));
    show();
    waitLoaded();
    QObject *firstPane = pane();
    QObject *composer = firstPane->property("composer").value<QObject *>();
    // Text left in the composer without sending it.
    QMetaObject::invokeMethod(composer, "setText", Q_ARG(QVariant, u"half a thought"_s));

    const auto workspace = m_world.scope().read(workspaceControllerProvider);
    // A second chat in the same project through the workspace.
    runTask(workspace->newChat(workspace->activeProjectId()));
    const QString second = workspace->activeSessionId();
    ASSERT_NE(second, first);
    // A new pane replaces the first.
    ASSERT_TRUE(spinUntil([&] { return pane() && pane() != firstPane; }));
    // The new pane belongs to the second chat.
    EXPECT_EQ(controller()->chatId(), second);
    // The unsent text stays with the first pane and does not come to the new one.
    EXPECT_TRUE(composerText().isEmpty()) << "the other chat's text came along";

    // Closing every chat leaves the placeholder.
    runTask(workspace->removeProject(workspace->activeProjectId()));
    // With no chat open, no pane remains.
    EXPECT_TRUE(spinUntil([&] { return pane() == nullptr; }));
    // The placeholder asks for a project again.
    EXPECT_TRUE(spinUntil([&] { return shows(m_root, u"Add a project to start"_s); }));
    // Cleared so the destructor does not try to stop a chat of a removed project.
    m_chatId.clear();
}

} // namespace
