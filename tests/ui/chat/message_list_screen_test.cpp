// The message list in a window against a real scope: every kind of row (a user bubble with its
// restore button, agent replies of the built-in, a custom and no agent, rendered markdown, a
// huge message behind its button, notices, the live reply with its tools and "Thinking…", the
// spinner of an older page) and the empty chat, in both themes and both sizes; and what the
// user does there: older pages that do not move the view, a suggestion, a link.

#include "ui/chat/message_list_items.h"
#include "ui/view_items.h"

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/runtime_providers.h"
#include "app/service_providers.h"
#include "conversation/checkpoint_service.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "support/random_id.h"
#include "support/spawn.h"
#include "ui/chat/message_body_rules.h"
#include "ui/chat/message_list_model.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/clipboard.h"
#include "ui/shell/toast_queue.h"

#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

// Covers headings, emphasis, strikethrough, inline and fenced code, a table with three alignments,
// a quote, task items, a bare link, an image, a rule and raw HTML. The markdown shot expects the
// image as a text placeholder and the HTML kept as written.
const QString markdownReply = uR"(## Settings page

The page goes in **three** steps, with `SettingsScreen` at the top:

1. Add the route in `main.qml`
2. Write the form, with ~~two~~ one column
3. Store each field on change

```cpp
void SettingsScreen::save() {
    m_store->write(u"theme"_s, m_theme);
}
```

| Field | Kind | Default |
|:------|:----:|--------:|
| Theme | choice | System |
| Font size | number | 14 |

> Keep the old keys: existing users have them stored.

- [x] route
- [ ] form

See https://example.com/docs for the store's API. ![diagram](https://example.com/d.png)

---

Raw <b>HTML</b> stays as written.)"_s;

// ListView's positionViewAtIndex modes.
constexpr int atBeginning = 1;
constexpr int atEnd = 2;

// Each test gets its own ViewWorld, with a project folder turned into a git repository holding one
// file, so restore points can be made there.
class MessageListScreenTest : public testing::Test
{
protected:
    MessageListScreenTest()
    {
        m_folder = m_world.path(u"project"_s);
        // Only init: no commit is made here.
        git({u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
        QFile file(m_folder + u"/notes.txt"_s);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v1\n");
        file.close();
        m_chatId = newChat();
    }

    // Registers the folder as a project and opens a session in it. The session's id is the chat id
    // the page is given.
    [[nodiscard]] QString newChat()
    {
        const auto projects = m_world.scope().read(projectRepositoryProvider);
        const auto added = runTask(projects->addProject(m_folder));
        return runTask(projects->createSession(added.project.id)).id;
    }

    // GIT_CONFIG_NOSYSTEM=1 makes git skip the system-wide config. Waits up to 10 s for git to
    // finish. A failed ASSERT inside this helper returns only from the helper, not from the test.
    void git(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"GIT_CONFIG_NOSYSTEM"_s, u"1"_s);
        process.setProcessEnvironment(env);
        process.start(u"git"_s, arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    ChatMessage add(MessageRole role, const QString &content, std::optional<QString> agent = std::nullopt,
        std::optional<QString> model = std::nullopt)
    {
        return addChatMessage(m_world, m_chatId, role, content, std::move(agent), std::move(model));
    }

    // Expects the checkpoint service to create a restore point for the message in this folder and
    // chat.
    void restorePointFor(const ChatMessage &message)
    {
        const auto checkpoints = m_world.scope().read(checkpointServiceProvider);
        EXPECT_TRUE(runTask(checkpoints->create(m_folder, message.id, m_chatId)).has_value());
    }

    // Every kind of stored row, oldest first: a huge reply, a user message and a notice with
    // restore points, a markdown reply, replies of a built-in, a custom and no agent.
    void fill()
    {
        // Repeats one line until the text passes 60,000 characters, which is what the long shot's
        // "60k characters" button label expects.
        while (m_huge.size() <= 60'000)
            m_huge += u"A long build log line that an agent pasted whole into its answer, again and again.\n"_s;
        // Each add is newer than the last, so this huge reply is the oldest row and the system
        // notice added last is the newest. Eight messages in all.
        m_longReply = add(MessageRole::assistant, m_huge, u"codex"_s, u"gpt-5-codex"_s);
        m_user = add(MessageRole::user, u"Add a settings page with a switch for the theme, and keep the old keys."_s);
        // Only the user message and the handoff notice get restore points.
        restorePointFor(m_user);
        m_markdown = add(MessageRole::assistant, markdownReply, u"claude"_s, u"claude-sonnet-4-5-20250929"_s);
        m_notice = add(MessageRole::handoff,
            u"Claude Code reached its usage limit. Codex CLI continues the same task from here."_s);
        restorePointFor(m_notice);
        add(MessageRole::assistant, u"Done: the page is in `src/ui/qml/settings/`, and the old keys still load."_s,
            u"codex"_s, u"gpt-5-codex"_s);
        add(MessageRole::assistant, u"Checked it with my own tool; looks right."_s, u"my-agent"_s);
        add(MessageRole::assistant, u"An answer from an agent that is no longer set up."_s);
        add(MessageRole::system, u"Restore points are kept in this folder's git repository."_s);
    }

    // The fake agent speaks stream JSON: it reports its model and two tools, then works on.
    void agentRunsTools()
    {
        // The long sleep keeps the run from ending, so the live row is still streaming when the
        // shot is taken. The test stops it afterwards.
        agentPlays(OutputFormat::streamJson,
            R"(out {"type":"system","subtype":"init","model":"fake-model-2"}
out {"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Read","input":{"file_path":"src/ui/qml/chat/MessageList.qml"}}]}}
out {"type":"assistant","message":{"content":[{"type":"tool_use","id":"t2","name":"Bash","input":{"command":"cmake --build build -j 4 && ctest --output-on-failure --timeout 600 -j 4 --schedule-random"}}]}}
sleep 60000
)");
    }

    // Sets the world's agent script, then saves the chosen output format on the resolved settings
    // entry whose id is fakeAgentId. If no entry has that id, nothing is saved.
    void agentPlays(OutputFormat format, const QByteArray &steps)
    {
        m_world.setAgentScript(steps);
        const auto agents = m_world.scope().read(agentSettingsProvider);
        for (ProviderConfig config : agents->state().settings.resolve(AgentSettingsController::builtIns())) {
            if (config.id != fakeAgentId)
                continue;
            config.outputFormat = format;
            runTask(agents->saveAgent(config));
        }
    }

    // expected holds the texts the shot must find on the page. prepare runs on the page's root
    // before the capture.
    [[nodiscard]] Shot shot(const QString &name, QStringList expected, std::function<void(QQuickItem *)> prepare = {})
    {
        return {.family = u"chat"_s,
            .name = name,
            .qml = page(),
            .properties = {{u"chatId"_s, m_chatId}},
            .expectedTexts = std::move(expected),
            .prepare = std::move(prepare)};
    }

    [[nodiscard]] static QUrl page()
    {
        // VIEW_TEST_QML_DIR is fixed at build time, so the page is read from that folder.
        return QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/MessageListPage.qml"));
    }

    static QQuickItem *listView(QQuickItem *root) { return messageListView(root); }
    static MessageListModel *modelOf(QQuickItem *root) { return messageListModel(root); }

    // Scrolls the list so the row of the message shows at one end of the view.
    static void showRow(QQuickItem *root, const QString &messageId, int mode)
    {
        const int row = modelOf(root)->indexOfId(messageId);
        QMetaObject::invokeMethod(listView(root), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, mode));
    }

    static QQuickItem *rowItem(QQuickItem *root, const QString &messageId) { return messageRowItem(root, messageId); }

    ViewWorld m_world;
    QString m_folder;
    QString m_chatId;
    QString m_huge;
    ChatMessage m_longReply;
    ChatMessage m_user;
    ChatMessage m_markdown;
    ChatMessage m_notice;
};

TEST_F(MessageListScreenTest, everyStoredRowInBothThemesAndSizes)
{
    fill();
    // Four shots: both themes in both sizes.
    EXPECT_EQ(takeScreenshots(m_world,
                  shot(u"conversation"_s,
                      {u"Claude Code reached its usage limit"_s, u"Codex CLI"_s, u"my-agent"_s, u"Agent"_s,
                          u"gpt-5-codex"_s, u"Restore points are kept"_s, u"Checked it with my own tool"_s}))
                  .size(),
        4);
    takeScreenshots(m_world,
        shot(u"markdown"_s,
            {u"Claude Code"_s, u"claude-sonnet-4-5"_s, u"Settings page"_s, u"[image: diagram]"_s,
                u"Raw <b>HTML</b> stays as written."_s, u"Add a settings page"_s},
            [this](QQuickItem *root) { showRow(root, m_markdown.id, atEnd); }));
    takeScreenshots(m_world,
        shot(u"long"_s, {expandLabel(m_huge.size()), u"Show the full message (60k characters)"_s},
            [this](QQuickItem *root) { showRow(root, m_longReply.id, atBeginning); }));
}

TEST_F(MessageListScreenTest, theLiveReplyShowsItsToolsAndThinking)
{
    add(MessageRole::user, u"What does the list draw?"_s);
    add(MessageRole::assistant, u"Rows, newest at the bottom."_s, u"claude"_s);
    agentRunsTools();
    auto chat = m_world.scope().watch(chatControllerProvider, m_chatId);
    // The controller must finish loading before sending, or the send would race the first load.
    ASSERT_TRUE(spinUntil([&] { return !chat->state().isLoading; }));
    spawn(chat->sendMessage(u"Run the tests and fix what fails"_s));
    // Both tool uses have been read from the script, so the live row has its tools but no text
    // yet, which is when "Thinking…" shows.
    ASSERT_TRUE(spinUntil([&] { return chat->state().activeTools.size() == 2; }, std::chrono::seconds(10)));

    takeScreenshots(m_world,
        shot(u"live"_s,
            {u"Thinking…"_s, u"Read"_s, u"src/ui/qml/chat/MessageList.qml"_s, u"Bash"_s, u"fake-model-2"_s,
                u"Run the tests and fix what fails"_s}));

    // Ends the run that the script keeps asleep, so it does not outlive the test.
    runTask(chat->stopStreaming());
}

TEST_F(MessageListScreenTest, theLiveReplyShowsWhatItsAgentSaysWhileItGetsNowhere)
{
    add(MessageRole::user, u"What does the list draw?"_s);
    add(MessageRole::assistant, u"Rows, newest at the bottom."_s, u"claude"_s);
    // As the Codex CLI prints with the network down.
    agentPlays(OutputFormat::codexJson,
        R"x(out {"type":"thread.started","thread_id":"t-down"}
out {"type":"turn.started"}
out {"type":"error","message":"Reconnecting... 2/5 (stream disconnected before completion: failed to lookup address information: Name does not resolve)"}
sleep 60000
)x");
    auto chat = m_world.scope().watch(chatControllerProvider, m_chatId);
    ASSERT_TRUE(spinUntil([&] { return !chat->state().isLoading; }));
    spawn(chat->sendMessage(u"Run the tests and fix what fails"_s));
    // The script's error line becomes the live status. Wait for it before capturing.
    ASSERT_TRUE(spinUntil([&] { return chat->state().liveStatus.has_value(); }, std::chrono::seconds(10)));

    takeScreenshots(m_world,
        shot(u"live-status"_s, {u"Reconnecting... 2/5 (stream disconnected"_s, u"Run the tests and fix what fails"_s},
            [](QQuickItem *root) {
                // "Thinking…" gives way to what the agent says.
                EXPECT_EQ(findItemIf(root,
                              [](QQuickItem *item) {
                                  // A "Thinking…" text may exist yet be hidden; only a visible one
                                  // fails the check.
                                  return item->isVisible() && item->property("text").toString() == u"Thinking…"_s;
                              }),
                    nullptr);
            }));

    runTask(chat->stopStreaming());
}

TEST_F(MessageListScreenTest, anEmptyChatGreetsAndASuggestionGoesToTheComposer)
{
    takeScreenshots(m_world,
        shot(u"empty"_s,
            {u"What are we building?"_s,
                u"Your message runs in this project folder. If an agent hits its limit, the next one continues the same task."_s,
                u"Explain how this project is organised"_s, u"Find bugs in the most recent changes"_s,
                u"/plan add a settings page"_s}));

    // A page of its own, made outside the shot, to drive the suggestion by hand.
    auto object = m_world.create(page(), {{u"chatId"_s, m_chatId}});
    auto *root = qobject_cast<QQuickItem *>(object.get());
    ASSERT_TRUE(root);
    QObject *list = root->findChild<QObject *>(u"messageList"_s);
    // The string form of SIGNAL lets the spy watch a signal declared in QML.
    QSignalSpy chosen(list, SIGNAL(suggestionChosen(QString)));
    // The tile is the item with the suggestion's text that also has a clicked() signal, which
    // skips a plain label with the same text.
    QQuickItem *tile = findItemIf(root, [](QQuickItem *item) {
        return item->property("text").toString() == u"/plan add a settings page"_s
            && item->metaObject()->indexOfSignal("clicked()") >= 0;
    });
    ASSERT_TRUE(tile);
    QMetaObject::invokeMethod(tile, "clicked");
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toString(), u"/plan add a settings page"_s);
    // Nothing was sent.
    EXPECT_TRUE(runTask(m_world.scope().read(transcriptRepositoryProvider)->loadLatest(m_chatId)).isEmpty());
}

TEST_F(MessageListScreenTest, anOlderPageArrivesAboveWithoutMovingWhatIsShown)
{
    // 80 messages against a page of 50, so one older page of 30 remains.
    for (int i = 1; i <= 80; ++i)
        add(i % 2 ? MessageRole::user : MessageRole::assistant, u"message %1"_s.arg(i), std::nullopt);
    QQuickWindow window;
    window.resize(900, 600);
    auto object = m_world.create(page(), {{u"chatId"_s, m_chatId}});
    auto *root = qobject_cast<QQuickItem *>(object.get());
    ASSERT_TRUE(root);
    root->setParentItem(window.contentItem());
    root->setSize({900, 600});
    window.show();
    MessageListModel *model = modelOf(root);
    ASSERT_TRUE(spinUntil([&] { return model->rowCount() == 50; }));
    ASSERT_TRUE(waitUntilStill(window));

    // Up to the oldest loaded message, as a user scrolling back would.
    QMetaObject::invokeMethod(listView(root), "positionViewAtEnd");
    ASSERT_TRUE(waitUntilStill(window));
    // Row 49 is the oldest loaded message. Its on-screen y is the reference for the check after
    // the page arrives.
    const QString oldestShown = model->messageAt(49)->id;
    QQuickItem *before = rowItem(root, oldestShown);
    ASSERT_TRUE(before);
    const qreal yBefore = before->mapToItem(root, QPointF()).y();

    auto chat = m_world.scope().watch(chatControllerProvider, m_chatId);
    spawn(chat->loadOlder());
    // 50 + 30 rows, and then the view settles.
    ASSERT_TRUE(spinUntil([&] { return model->rowCount() == 80; }));
    ASSERT_TRUE(waitUntilStill(window));
    QQuickItem *after = rowItem(root, oldestShown);
    ASSERT_TRUE(after);
    // The oldest row shown before the page must stay within half a pixel of where it was.
    EXPECT_NEAR(after->mapToItem(root, QPointF()).y(), yBefore, 0.5);
    root->setParentItem(nullptr);
}

TEST_F(MessageListScreenTest, theSpinnerOfAnOlderPageIsTheTopRow)
{
    fill();
    takeScreenshots(m_world, shot(u"loading-older"_s, {u"A long build log line"_s}, [](QQuickItem *root) {
        MessageListModel *model = modelOf(root);
        // A copy of the controller's state with isLoadingOlder set, shown directly. The spinner
        // row appears without any page loading.
        ChatState state = model->controller()->state();
        state.isLoadingOlder = true;
        model->showState(state);
        // The rows settle at the new size first: the oldest row is then where the list says.
        (void)waitUntilStill(*root->window());
        QMetaObject::invokeMethod(listView(root), "positionViewAtEnd");
    }));
}

TEST_F(MessageListScreenTest, aTappedLinkIsCopiedWithAToastAndNotOpened)
{
    fill();
    auto object = m_world.create(page(), {{u"chatId"_s, m_chatId}});
    auto *root = qobject_cast<QQuickItem *>(object.get());
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(1280, 820);
    root->setParentItem(window.contentItem());
    root->setSize({1280, 820});
    window.show();
    // The eight messages from fill.
    ASSERT_TRUE(spinUntil([&] { return modelOf(root)->rowCount() == 8; }));
    showRow(root, m_markdown.id, atEnd);
    ASSERT_TRUE(waitUntilStill(window));
    QQuickItem *row = rowItem(root, m_markdown.id);
    ASSERT_TRUE(row);
    // The first text edit inside the markdown row is its body, which emits linkActivated.
    QQuickItem *edit = findItemIf(row, [](QQuickItem *item) { return item->inherits("QQuickTextEdit"); });
    ASSERT_TRUE(edit);
    // Emitting the signal directly stands in for a tap on the link.
    QMetaObject::invokeMethod(edit, "linkActivated", Q_ARG(QString, u"https://example.com/docs"_s));
    EXPECT_EQ(m_world.clipboard().text(), u"https://example.com/docs"_s);
    EXPECT_TRUE(
        spinUntil([&] { return m_world.bridge().toasts()->current() == u"Link copied: https://example.com/docs"_s; }));

    // A link without a target does nothing.
    m_world.clipboard().setText(u"kept"_s);
    // An empty link leaves the clipboard as it was.
    QMetaObject::invokeMethod(edit, "linkActivated", Q_ARG(QString, QString()));
    EXPECT_EQ(m_world.clipboard().text(), u"kept"_s);
    root->setParentItem(nullptr);
}

} // namespace
