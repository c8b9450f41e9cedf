// The message list in a window against a real scope: every kind of row (a user bubble with its
// restore button, agent replies of the built-in, a custom and no agent, rendered markdown, a
// huge message behind its button, notices, the live reply with its tools and "Thinking…", the
// spinner of an older page) and the empty chat, in both themes and both sizes.

#include "view_world.h"

#include "core/checkpoint_service.h"
#include "core/random_id.h"
#include "core/spawn.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "support/async_helpers.h"
#include "ui/state/agent_settings_controller.h"
#include "ui/state/chat_controller.h"
#include "ui/state/data_providers.h"
#include "ui/state/runtime_providers.h"
#include "ui/state/service_providers.h"
#include "ui/views/message_list_model.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

// Each block of this reply uses a different markdown construct (heading, emphasis, inline and
// fenced code, ordered, task and bullet lists, strikethrough, a table with left, centre and right
// alignment, a quote, link, image, rule and raw HTML), so one rendered row shows them all.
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

// Sets up a git repository with one project and one chat in it, and gives helpers that fill that
// chat with messages and restore points.
class MessageListScreenTest : public testing::Test
{
protected:
    MessageListScreenTest()
    {
        m_folder = m_world.path(u"project"_s);
        // The branch is named on the command line so the user's default branch setting cannot
        // change it, and the identity below lets git make commits in this repository.
        git({u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
        git({u"config"_s, u"user.email"_s, u"test@example.invalid"_s});
        git({u"config"_s, u"user.name"_s, u"Test"_s});
        // Gives the working tree a tracked-to-be file, so the repository is not empty when restore
        // points are made.
        QFile file(m_folder + u"/notes.txt"_s);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("v1\n");
        file.close();
        // The folder is registered as a project, then a session is created in it; its id is the
        // chat that every later message and shot uses.
        const auto projects = m_world.scope().read(projectRepositoryProvider);
        const auto added = runTask(projects->addProject(m_folder));
        m_chatId = runTask(projects->createSession(added.project.id)).id;
    }

    void git(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_folder);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With this set, git ignores the machine-wide config, so settings on the test host cannot
        // change the outcome.
        env.insert(u"GIT_CONFIG_NOSYSTEM"_s, u"1"_s);
        process.setProcessEnvironment(env);
        process.start(u"git"_s, arguments);
        // An ASSERT failure here only returns from this helper; the caller keeps running, but the
        // test is already marked failed.
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Stores a message in the chat with a fresh random id and blocks until the insert finishes; a
    // missing agent or model leaves the row without a provider or model.
    ChatMessage add(MessageRole role, const QString &content, std::optional<QString> agent = std::nullopt,
        std::optional<QString> model = std::nullopt)
    {
        const auto transcript = m_world.scope().read(transcriptRepositoryProvider);
        return runTask(transcript->insertMessage({.content = content,
            .id = newRandomId(),
            .role = role,
            .sessionId = m_chatId,
            .providerId = std::move(agent),
            .model = std::move(model)}));
    }

    // Makes a checkpoint of the project folder tied to this message's id; a failure marks the test
    // failed without stopping it.
    void restorePointFor(const ChatMessage &message)
    {
        const auto checkpoints = m_world.scope().read(checkpointServiceProvider);
        EXPECT_TRUE(runTask(checkpoints->create(m_folder, message.id, m_chatId)).has_value());
    }

    // The fake agent speaks stream JSON: it reports its model and two tools, then works on.
    void agentRunsTools()
    {
        // Steps are written to scripts/fake.steps in the world folder; the final sleep keeps the
        // agent from finishing, so its reply stays live.
        QFile script(m_world.folder() + u"/scripts/fake.steps"_s);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(R"(out {"type":"system","subtype":"init","model":"fake-model-2"}
out {"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Read","input":{"file_path":"src/ui/qml/chat/MessageList.qml"}}]}}
out {"type":"assistant","message":{"content":[{"type":"tool_use","id":"t2","name":"Bash","input":{"command":"cmake --build build -j 4 && ctest --output-on-failure --timeout 600 -j 4"}}]}}
sleep 60000
)");
        script.close();
        const auto agents = m_world.scope().read(agentSettingsProvider);
        // Config is taken by copy, so only the entry whose id matches fakeAgentId is changed and
        // then saved back with stream JSON output.
        for (ProviderConfig config : agents->state().settings.resolve(AgentSettingsController::builtIns())) {
            if (config.id != fakeAgentId)
                continue;
            config.outputFormat = OutputFormat::streamJson;
            runTask(agents->saveAgent(config));
        }
    }

    // Points the shot at MessageListPage.qml with this chat's id as its chatId property; prepare,
    // if given, receives the root item.
    [[nodiscard]] Shot shot(const QString &name, QStringList expected, std::function<void(QQuickItem *)> prepare = {})
    {
        return {.family = u"chat"_s,
            .name = name,
            .qml = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/MessageListPage.qml")),
            .properties = {{u"chatId"_s, m_chatId}},
            .expectedTexts = std::move(expected),
            .prepare = std::move(prepare)};
    }

    ViewWorld m_world;
    QString m_folder;
    QString m_chatId;
    int m_serial = 0;
};

// The whole transcript of the shots: every kind of stored row, oldest first.
struct Transcript {
    ChatMessage longReply;
    ChatMessage markdown;
    ChatMessage user;
    ChatMessage notice;
};

Transcript fill(MessageListScreenTest &test);

// Returns null if no child has the objectName messageList.
QQuickItem *listOf(QQuickItem *root)
{
    return root->findChild<QQuickItem *>(u"messageList"_s);
}

MessageListModel *modelOf(QQuickItem *root)
{
    return qvariant_cast<MessageListModel *>(root->property("messages"));
}

// Scrolls the list so the row of the message is in view (at the top of the view).
void showRow(QQuickItem *root, const QString &messageId, int mode)
{
    // The row comes from the model's index for the id, and positionViewAtIndex is called by name
    // on the list's inner view with the given positioning mode.
    QQuickItem *view = qvariant_cast<QQuickItem *>(listOf(root)->property("view"));
    const int row = modelOf(root)->indexOfId(messageId);
    QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, mode));
}

} // namespace

// Makes the protected helpers public so the free function fill can call them.
class MessageListShots : public MessageListScreenTest
{
public:
    using MessageListScreenTest::add;
    using MessageListScreenTest::restorePointFor;
};

namespace {

// Rows go in oldest first: long reply, user message, markdown reply, handoff notice, then a codex,
// a custom and an agentless reply and a system note; the four kept ones are returned.
Transcript fill(MessageListShots &t)
{
    Transcript out;
    QString huge;
    // Each appended line is 88 units, so the loop stops after 682 lines at 60,016 units, the first
    // length past 60,000.
    while (huge.size() <= 60'000)
        huge += u"A very long build log line that an agent pasted whole into its answer, again and again.\n"_s;
    out.longReply = t.add(MessageRole::assistant, huge, u"codex"_s, u"gpt-5-codex"_s);
    out.user = t.add(MessageRole::user, u"Add a settings page with a switch for the theme, and keep the old keys."_s);
    // The user message and the handoff notice each get a restore point, so both rows have one to
    // offer.
    t.restorePointFor(out.user);
    out.markdown = t.add(MessageRole::assistant, markdownReply, u"claude"_s, u"claude-sonnet-4-5-20250929"_s);
    out.notice = t.add(MessageRole::handoff,
        u"Claude Code reached its usage limit. Codex CLI continues the same task from here."_s);
    t.restorePointFor(out.notice);
    t.add(MessageRole::assistant, u"Done: the page is in `src/ui/qml/settings/`, and the old keys still load."_s,
        u"codex"_s, u"gpt-5-codex"_s);
    // A custom agent id with no model, unlike the codex rows above that carry one.
    t.add(MessageRole::assistant, u"Checked it with my own tool; looks right."_s, u"my-agent"_s);
    // Neither agent nor model is given, so this row is stored with no provider at all.
    t.add(MessageRole::assistant, u"An answer from an agent that is no longer set up."_s);
    t.add(MessageRole::system, u"Restore points are kept in this folder's git repository."_s);
    return out;
}

} // namespace

TEST_F(MessageListShots, everyStoredRowKind)
{
    const Transcript transcript = fill(*this);
    (void)transcript;
    const QStringList written = takeScreenshots(m_world,
        shot(u"conversation"_s,
            {u"Claude Code reached its usage limit"_s, u"Codex CLI"_s, u"my-agent"_s, u"Agent"_s,
                u"gpt-5-codex"_s, u"Restore points are kept"_s, u"Checked it with my own tool"_s}));
    // Four files are expected: the conversation in both themes and both sizes.
    EXPECT_EQ(written.size(), 4);
}

