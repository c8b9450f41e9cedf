// The whole application as a new user meets it, through the root view with clicks and keys: the
// first start through onboarding, a project that is a git repository and one that is not, a
// custom agent made in the editor that streams a long markdown reply, a usage limit that switches
// agents, a message queued while every agent is limited and sent once one resets, a restore and
// its undo, skills made, run and deleted, settings that survive a restart, and a window closed in
// the middle of a reply and opened again. Every step leaves its pictures in build/screenshots/walk/.

#include "walk_app.h"

#include "ui/picture_checks.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"

#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "data/transcript_repository.h"
#include "ui/shell/file_picker.h"

#include "models/chat_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

namespace {

using namespace walk_testing;
using namespace varnel;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

constexpr auto turnTime = std::chrono::seconds(20);

// Writes the bytes, making the parent folders first because QFile does not create them. A failed
// ASSERT here returns only from this helper, not from the test, so the caller goes on with its
// next line.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // Comparing the count written with the size catches a short write as well as a failed one.
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Gives an empty array when the file is missing or unreadable. Checks such as == "v1\n" then fail
// instead of stopping the test, and concatenating two reads still works when one file was never
// written.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs git synchronously in the folder and waits up to 10 seconds for it. A non-zero exit reports
// git's stderr.
void git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(u"git"_s, arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Depth-first, pre-order search that returns the root itself when it matches. It tests with
// inherits, so subclasses count. The tests use it to reach the text edit inside composite controls
// such as the composer, the limit-patterns field and the skill body.
QQuickItem *firstOfClass(QQuickItem *root, const char *className)
{
    if (!root)
        return nullptr;
    if (root->inherits(className))
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = firstOfClass(child, className))
            return found;
    }
    return nullptr;
}

// kill with signal 0 sends nothing and only reports whether the process exists and may be
// signalled. Pids of 0 or below are refused first, because POSIX reads them as process groups. A
// missing pid file reads as 0 through toLongLong, so it counts as not alive.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// The long markdown reply the first agent streams, line by line with pauses between.
const QByteArray longReply = R"(# Plan for the parser
The tokenizer now splits **every** line before the parser sees it.

| Step | File | State |
|------|------|-------|
| Tokenize | lexer.cpp | done |
| Parse | parser.cpp | open |

```cpp
int parseAll() { return parse(tokens()); }
```

- [x] Read the grammar
- [ ] Write the tests

That is all for this turn.)";

// Turns each line into an "out" step followed by a "sleep" step. For example, "# Plan for the
// parser" with 120 becomes "out # Plan for the parser\nsleep 120\n". Empty lines still produce
// "out \n", so blank markdown lines survive. longReply splits into 16 lines, which gives 32 steps
// and about 1.9 s of pauses.
QByteArray streamed(const QByteArray &text, int pauseMs)
{
    QByteArray steps;
    for (const QByteArray &line : text.split('\n')) {
        steps += "out " + line + "\n";
        steps += "sleep " + QByteArray::number(pauseMs) + "\n";
    }
    return steps;
}

// Fixture with one WalkApp per test. The helpers read the app's state freshly on every call, so
// they follow chat switches and restarts.
class Walk : public testing::Test
{
protected:
    Walk()
    {
        // version.steps is written before any agent exists, so every agent's version command has a
        // script to play when the editor checks it on save.
        m_scripts = m_app.path(u"scripts"_s);
        writeFile(m_scripts + u"/version.steps"_s, "out fake-agent 1.0.0\n");
    }

    // Closes the app only if it is still running, since a test can stop (or finish) after its own
    // close.
    ~Walk() override
    {
        if (m_app.running())
            m_app.close();
    }

    // The agent's next runs play these steps.
    void script(const QString &agent, const QByteArray &steps) { writeFile(scriptPath(agent), steps); }
    // One steps file per agent name, so "fake" maps to <scripts>/fake.steps. The run command
    // points at this path, which means rewriting the file changes what the agent's next run does
    // without touching the agent in settings.
    [[nodiscard]] QString scriptPath(const QString &agent) const { return m_scripts + u"/"_s + agent + u".steps"_s; }

    // Follows home, then its "item" property (the loaded screen), then that screen's "pane"
    // property. Any missing link gives nullptr, so callers can poll this until the chat screen is
    // up.
    [[nodiscard]] QQuickItem *pane() const
    {
        QQuickItem *home = m_app.item(u"home"_s);
        QQuickItem *screen = home ? home->property("item").value<QQuickItem *>() : nullptr;
        return screen ? screen->property("pane").value<QQuickItem *>() : nullptr;
    }
    [[nodiscard]] QString openChatId() const
    {
        // Empty while the app is closed; otherwise the workspace controller's active session id.
        return m_app.running() ? m_app.scope().read(workspaceControllerProvider)->activeSessionId() : QString();
    }
    [[nodiscard]] std::shared_ptr<ChatController> chat() const
    {
        // Looked up by the open chat id on each call, so the result switches with the chat.
        return m_app.scope().read(chatControllerProvider, openChatId());
    }

    void waitForPane()
    {
        // Needs all of these together: the pane, the composer, a controller for the open chat, and
        // no loading in progress.
        ASSERT_TRUE(spinUntil([&] {
            QQuickItem *p = pane();
            return p && m_app.item(u"composer"_s) && chat() && !chat()->state().isLoading;
        })) << "no chat is open";
    }

    // Clicks into the composer, types the message and presses Enter, as the user does.
    void send(const QString &text)
    {
        // Typing only reaches the composer once its inner text edit holds active focus, hence the
        // click and the wait before typing.
        waitForPane();
        QQuickItem *field = firstOfClass(m_app.item(u"composer"_s), "QQuickTextEdit");
        ASSERT_NE(field, nullptr);
        m_app.click(field);
        ASSERT_TRUE(spinUntil([&] { return field->hasActiveFocus(); })) << "the composer took no focus";
        m_app.type(text);
        // A slash command's menu takes the first Enter for its row.
        if (m_app.item(u"slashMenu"_s) && text.startsWith(u'/'))
            m_app.key(Qt::Key_Escape);
        m_app.key(Qt::Key_Return);
    }

    void waitIdle()
    {
        // Idle means neither streaming nor waiting on a reset time. A queued message keeps
        // waitingUntil set, so this would time out while queued; step 5 therefore polls
        // waitingUntil directly.
        ASSERT_TRUE(spinUntil([&] { return !chat()->state().isStreaming && !chat()->state().waitingUntil; }, turnTime))
            << "the turn did not end: " << chat()->state().errorMessage.value_or(QString()).toStdString();
    }

    void dumpTexts()
    {
        for (const QString &text : view_testing::visibleTexts(m_app.window().contentItem()))
            std::cerr << "  | " << text.left(160).toStdString() << "\n";
    }

    // Taps the chat's tile in the sidebar and waits for its pane.
    void openChat(const QString &chatId)
    {
        // A sidebar tile is the item whose chatId matches and that also carries "title" and
        // "running" properties. This keeps out other items that hold a chatId. The click lands 30
        // px from the tile's left edge, halfway down.
        QQuickItem *tile = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            tile = m_app.itemWhere([&](QQuickItem *candidate) {
                return candidate->property("chatId").toString() == chatId && candidate->property("title").isValid()
                    && candidate->property("running").isValid();
            });
            return tile != nullptr;
        })) << "no tile of the chat";
        m_app.click(tile, QPointF(30, tile->height() / 2));
        ASSERT_TRUE(spinUntil([&] { return openChatId() == chatId; })) << "the tile did not open its chat";
        waitForPane();
    }

    // Nothing of the scrolled message list may show in the top bar: the stretch between the project
    // label and the instructions button is the bar's own colour only.
    void expectTopBarClear(const char *where)
    {
        QQuickItem *label = m_app.item(u"projectLabel"_s);
        QQuickItem *button = m_app.item(u"instructionsButton"_s);
        QQuickItem *bar = m_app.item(u"topBar"_s);
        ASSERT_TRUE(label && button && bar);
        const QImage image = m_app.window().grabWindow();
        // Maps logical to device pixels. A window 1200 wide grabbed into a 2400-wide image gives a
        // scale of 2.
        const qreal scale = image.width() / qreal(m_app.window().width());
        // The strip starts 8 px right of the label and 4 px down, ends 8 px left of the button,
        // and stops 2 px above the bar's bottom edge. Its top-left pixel sets the reference
        // colour.
        const QPointF from = label->mapToScene(QPointF(label->width() + 8, 4));
        const QPointF to = button->mapToScene(QPointF(-8, 0));
        const int bottom = int(bar->mapToScene(QPointF(0, bar->height() - 2)).y());
        const QRgb colour = image.pixel(int(from.x() * scale), int(from.y() * scale));
        int stray = 0;
        // Loops over logical coordinates and samples one device pixel for each, counting every
        // pixel that differs from the reference.
        for (int y = int(from.y()); y < bottom; ++y) {
            for (int x = int(from.x()); x < int(to.x()); ++x) {
                if (image.pixel(int(x * scale), int(y * scale)) != colour)
                    ++stray;
            }
        }
        EXPECT_EQ(stray, 0) << where << ": the message list shows through the top bar";
    }

    // The newest notice of the open chat, as stored.
    [[nodiscard]] QString lastNotice() const
    {
        // Keeps the content of the last handoff message in order and gives an empty string when
        // the chat has none.
        QString notice;
        for (const ChatMessage &message : chat()->state().messages) {
            if (message.role == MessageRole::handoff)
                notice = message.content;
        }
        return notice;
    }

    // Clicks the restore button on the row that shows the text.
    void clickRestoreBeside(const QString &text)
    {
        // The row is found by exact text equality against plain or editable text items.
        QQuickItem *label = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            label = m_app.itemWhere([&](QQuickItem *item) {
                return (item->inherits("QQuickText") || item->inherits("QQuickTextEdit"))
                    && item->property("text").toString() == text;
            });
            return label != nullptr;
        })) << "no row shows "
            << text.toStdString();
        // Picks the restore button whose vertical centre is closest to the label's centre. 1e9
        // only starts the minimum search. The predicate returns false for every item, so itemWhere
        // serves only to visit items and its result is dropped.
        const qreal rowY = label->mapToScene(QPointF(0, label->height() / 2)).y();
        QQuickItem *nearest = nullptr;
        qreal distance = 1e9;
        (void)m_app.itemWhere([&](QQuickItem *item) {
            if (item->property("tooltip").toString() == u"Restore files to this point"_s) {
                const qreal d = std::abs(item->mapToScene(QPointF(0, item->height() / 2)).y() - rowY);
                if (d < distance) {
                    distance = d;
                    nearest = item;
                }
            }
            return false;
        });
        ASSERT_NE(nearest, nullptr) << "no restore button beside " << text.toStdString();
        // A nearest button more than 60 px away is reported, even though it is still clicked.
        EXPECT_LT(distance, 60) << "the nearest restore button is far from " << text.toStdString();
        m_app.click(nearest);
    }

    // Opens the agent editor for a new agent and fills it in as a user does.
    void addAgentInEditor(const QString &name, const QString &agent, bool shoot = false);

    WalkApp m_app;
    QString m_scripts;
    QString m_shopFolder;
    QString m_notesFolder;
};

void Walk::addAgentInEditor(const QString &name, const QString &agent, bool shoot)
{
    // Goes through the settings screen, fills the editor, saves, and returns to the chat.
    m_app.click(u"settingsButton"_s);
    m_app.waitFor(u"settings-screen"_s);
    m_app.click(u"add-agent"_s);
    m_app.typeInto(m_app.waitFor(u"field-name"_s), name);
    // FAKE_AGENT_PATH joins the adjacent u"" literals into one string. The run command takes this
    // agent's own steps file, while the version command shares version.steps.
    m_app.typeInto(
        m_app.waitFor(u"field-runCommand"_s), u"" FAKE_AGENT_PATH ""_s + u" --script "_s + scriptPath(agent));
    m_app.typeInto(m_app.waitFor(u"field-versionCommand"_s),
        u"" FAKE_AGENT_PATH ""_s + u" --script "_s + m_scripts + u"/version.steps"_s);
    // The limit-patterns field is composite, so the text goes into the text edit found inside it.
    m_app.typeInto(firstOfClass(m_app.waitFor(u"field-limitPatterns"_s), "QQuickTextEdit"), u"usage limit reached"_s);
    if (shoot)
        m_app.shot(u"agent-editor"_s, {u"Name"_s, u"Run command"_s, u"Version command"_s, u"Save"_s});
    m_app.click(u"saveButton"_s);
    // The editor closing shows the save succeeded. If it stays open, its error text is printed.
    ASSERT_TRUE(spinUntil([&] { return !m_app.item(u"field-name"_s); }))
        << "the editor stayed open: "
        << (m_app.item(u"editor-error"_s) ? m_app.item(u"editor-error"_s)->property("text").toString().toStdString()
                                          : std::string());
    // The new agent's row in the settings' list, with the version its check found.
    ASSERT_TRUE(m_app.waitForText(name));
    m_app.click(u"settings-back"_s);
    ASSERT_TRUE(spinUntil([&] { return !m_app.item(u"settings-screen"_s); })) << "the settings stayed open";
    waitForPane();
}

TEST_F(Walk, theWholeApplicationAsAUserMeetsIt)
{
    // Two projects: shop is made a git repository with git init only, and notes stays a plain
    // folder.
    m_shopFolder = m_app.path(u"shop"_s);
    writeFile(m_shopFolder + u"/notes.txt"_s, "v1\n");
    git(m_shopFolder, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    m_notesFolder = m_app.path(u"notes"_s);
    writeFile(m_notesFolder + u"/todo.txt"_s, "buy milk\n");

    m_app.start();

    {
        SCOPED_TRACE("1. the first start, through onboarding");
        m_app.waitFor(u"page-0"_s);
        m_app.shot(u"welcome"_s,
            {u"Switches agent when one hits its usage limit"_s, u"Runs on your computer with your own CLI logins"_s,
                u"Continue"_s});
        m_app.click(u"main-button"_s);
        m_app.waitFor(u"page-1"_s);
        m_app.waitFor(u"card-claude"_s);
        m_app.shot(u"agents"_s, {u"Check again"_s});
        // The Right arrow key moves onboarding from page 1 to page 2.
        m_app.key(Qt::Key_Right);
        m_app.waitFor(u"page-2"_s);
        // The git repository becomes the first project.
        m_app.filePicker().setAnswer(m_shopFolder);
        m_app.click(u"folder-box"_s);
        ASSERT_TRUE(m_app.waitForText(m_shopFolder));
        QQuickItem *permission = m_app.waitFor(u"permission-choice"_s);
        // Clicks the middle of the permission choice. The sentence checked next shows which option
        // that selects.
        m_app.click(permission, QPointF(permission->width() * 0.5, permission->height() / 2));
        ASSERT_TRUE(m_app.waitForText(u"Agents can edit files. Restore points let you undo their changes."_s));
        m_app.click(u"consent-check"_s);
        m_app.shot(u"project-page"_s, {u"What may agents do?"_s, u"Appearance"_s, u"Start"_s});
        m_app.click(u"main-button"_s);
        // Up to 10 s for the chat screen after Start, longer than the default poll.
        ASSERT_TRUE(spinUntil([&] { return pane() != nullptr; }, std::chrono::seconds(10)))
            << "Start did not bring the chat screen";
        waitForPane();
        m_app.shot(u"first-chat"_s, {u"What are we building?"_s, u"shop"_s});
    }
    // Both chat ids are kept so later steps can return to each project by its tile.
    const QString shopChat = openChatId();
    QString notesChat;
    EXPECT_FALSE(m_app.item(u"noRestorePoints"_s)) << "a git repository has restore points";

    {
        SCOPED_TRACE("2. a project that is not a git repository, added through the folder dialog");
        // Real dialogs make addProjectButton open the folder dialog. The working folder is set to
        // the projects' parent so the dialog lists both notes and shop, and it is put back
        // afterwards.
        m_app.useRealDialogs(true);
        // The dialog opens in the working folder, which holds both projects: the user picks "notes".
        const QString workingFolder = QDir::currentPath();
        QDir::setCurrent(QFileInfo(m_notesFolder).absolutePath());
        m_app.click(u"addProjectButton"_s);
        ASSERT_TRUE(spinUntil([&] { return m_app.openDialog() != nullptr; })) << "no folder dialog";
        QQuickItem *row = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            // The folder row is the button whose fileName property is "notes".
            row = m_app.itemWhere([](QQuickItem *item) {
                return item->inherits("QQuickAbstractButton") && item->property("fileName").toString() == u"notes"_s;
            });
            return row != nullptr;
        })) << "the dialog does not list the folder";
        m_app.click(row);
        m_app.shot(u"folder-dialog"_s, {u"Add Project"_s, u"notes"_s, u"shop"_s});
        m_app.click(m_app.itemWhere([](QQuickItem *item) {
            return item->inherits("QQuickAbstractButton") && item->property("text").toString() == u"Add Project"_s;
        }));
        m_app.useRealDialogs(false);
        QDir::setCurrent(workingFolder);
        // A new, non-empty chat id other than shop's shows the added project opened its own chat.
        ASSERT_TRUE(spinUntil([&] { return openChatId() != shopChat && !openChatId().isEmpty(); }))
            << "the new project opened no chat";
        waitForPane();
        m_app.waitFor(u"noRestorePoints"_s);
        notesChat = openChatId();
        m_app.shot(u"plain-folder"_s, {u"notes"_s, u"No restore points"_s, u"shop"_s});
        // "/stop" with nothing running answers with a toast, drawn in the window.
        send(u"/stop"_s);
        QQuickItem *toast = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            toast = m_app.item(u"toast"_s);
            // An opacity of exactly 1.0 waits out the toast's fade-in before the picture check.
            return toast && toast->opacity() == 1.0 && m_app.shows(u"Nothing is running."_s);
        })) << "no toast";
        EXPECT_TRUE(view_testing::showsTextBox(m_app.window().grabWindow(), toast)) << "the toast is not drawn";
        // Back to the repository's chat, by its tile in the sidebar.
        openChat(shopChat);
    }

    {
        SCOPED_TRACE("3. a custom agent streams a long markdown reply");
        // The first agent streams longReply with 120 ms between lines.
        script(u"fake"_s, streamed(longReply, 120));
        addAgentInEditor(u"Fake Agent"_s, u"fake"_s, true);
        ASSERT_TRUE(m_app.waitForText(u"Fake Agent"_s, std::chrono::seconds(10)));
        send(u"Plan the parser"_s);
        // Waiting for streaming to start, then for the heading, puts the next shot in the middle
        // of the reply.
        ASSERT_TRUE(spinUntil([&] { return chat()->state().isStreaming; }, turnTime));
        ASSERT_TRUE(m_app.waitForText(u"Plan for the parser"_s, turnTime));
        m_app.shot(u"streaming"_s, {u"Plan the parser"_s, u"Plan for the parser"_s, u"Fake Agent"_s});
        waitIdle();
        ASSERT_TRUE(m_app.waitForText(u"That is all for this turn."_s));
        m_app.shot(u"markdown-reply"_s,
            {u"Plan for the parser"_s, u"lexer.cpp"_s, u"parseAll"_s, u"Read the grammar"_s, u"Write the tests"_s});
    }

    {
        SCOPED_TRACE("4. a usage limit switches agents, with its notices");
        script(u"relay"_s, "out Finished the parser where the other agent stopped.\n");
        addAgentInEditor(u"Relay Agent"_s, u"relay"_s);
        ASSERT_TRUE(m_app.waitForText(u"Relay Agent"_s, std::chrono::seconds(10)));
        // The fake agent prints a line, waits 300 ms, reports a usage limit resetting in 2 hours
        // and exits 1. The relay agent then finishes the turn.
        script(u"fake"_s,
            "out Starting on the parser.\nsleep 300\nerr Usage limit reached. Try again in 2 hours.\nexit 1\n");
        send(u"Refactor the parser"_s);
        ASSERT_TRUE(m_app.waitForText(u"Finished the parser where the other agent stopped."_s, turnTime));
        waitIdle();
        const QString notice = lastNotice();
        // The notice may name the agent either by the name its version check printed
        // ("fake-agent") or by its display name; both are accepted.
        EXPECT_TRUE(notice.startsWith(u"fake-agent hit its usage limit (resets "_s)
            || notice.startsWith(u"Fake Agent hit its usage limit (resets "_s))
            << notice.toStdString();
        EXPECT_TRUE(notice.endsWith(u"Switched to Relay Agent."_s)) << notice.toStdString();
        ASSERT_TRUE(m_app.waitForText(notice));
        ASSERT_TRUE(m_app.waitForText(u"Auto · Relay Agent"_s));
        m_app.shot(u"limit-switch"_s,
            {notice, u"Starting on the parser."_s, u"Finished the parser where the other agent stopped."_s,
                u"Message Relay Agent"_s});
    }

    {
        SCOPED_TRACE("5. a message queued while every agent is limited, sent when one resets");
        // The relay now hits a limit too, resetting in 5 minutes. With the fake agent out for 2
        // hours, every agent is limited and the message is queued.
        script(u"relay"_s, "err Usage limit reached. Try again in 5 minutes.\nexit 1\n");
        send(u"Write the release notes"_s);
        ASSERT_TRUE(spinUntil([&] { return chat()->state().waitingUntil.has_value(); }, turnTime))
            << chat()->state().errorMessage.value_or(QString()).toStdString();
        ASSERT_TRUE(m_app.waitForText(u"Queued. Sends when Relay Agent resets ("_s));
        const QString queued = lastNotice();
        EXPECT_TRUE(
            queued.contains(u"All agents are at their limit. Your message will be sent when Relay Agent resets ("_s))
            << queued.toStdString();
        // By now the chat is long and scrolled to its end, which is the case the top-bar check
        // needs.
        expectTopBarClear("a long chat scrolled to its end");
        m_app.shot(u"queued"_s, {u"Write the release notes"_s, u"Queued. Sends when Relay Agent resets ("_s, queued});

        // The script is replaced before time passes, so the queued send plays the new steps.
        script(u"relay"_s, "out The release notes are written.\n");
        // Six minutes is past the relay's 5-minute reset but far short of the fake agent's 2
        // hours, so the relay is the one that picks up the queue.
        m_app.passTime(std::chrono::minutes(6));
        ASSERT_TRUE(m_app.waitForText(u"The release notes are written."_s, turnTime));
        waitIdle();
        EXPECT_TRUE(m_app.shows(u"Relay Agent is available again. Sending your message."_s));
        EXPECT_FALSE(m_app.shows(u"Queued. Sends when"_s));
        m_app.shot(u"queue-sent"_s,
            {u"Relay Agent is available again. Sending your message."_s, u"The release notes are written."_s});
    }

    {
        SCOPED_TRACE("6. a restore and its undo");
        const QString notes = m_shopFolder + u"/notes.txt"_s;
        // The C++ escape leaves a backslash and an n in the script line, while the assertion below
        // expects a real newline in the file.
        script(u"relay"_s, "write-file notes.txt v2\\n\nout Changed the notes.\n");
        send(u"Update the notes"_s);
        ASSERT_TRUE(m_app.waitForText(u"Changed the notes."_s, turnTime));
        waitIdle();
        ASSERT_EQ(readFile(notes), "v2\n");

        // The restore button beside the user's own message restores to before that turn.
        clickRestoreBeside(u"Update the notes"_s);
        ASSERT_TRUE(m_app.waitForText(u"Restore files?"_s));
        m_app.shot(u"restore-question"_s, {u"Restore files?"_s, u"Restore files"_s, u"Cancel"_s});
        m_app.click(u"actionButton"_s);
        // Both conditions must hold: the file is back at v1 and the chat is no longer restoring.
        ASSERT_TRUE(spinUntil([&] { return readFile(notes) == "v1\n" && !chat()->state().isRestoring; }, turnTime));
        const QString restored = u"Files restored to before \"Update the notes\". Restore this note to undo."_s;
        ASSERT_TRUE(m_app.waitForText(restored));
        m_app.shot(u"restored"_s, {restored});

        // The undo: the note's own restore button brings the files back as they were.
        clickRestoreBeside(restored);
        ASSERT_TRUE(m_app.waitForText(u"Restore files?"_s));
        m_app.click(u"actionButton"_s);
        ASSERT_TRUE(spinUntil([&] { return readFile(notes) == "v2\n" && !chat()->state().isRestoring; }, turnTime));
        ASSERT_TRUE(m_app.waitForText(
            u"Files restored to how they were before the last restore. Restore this note to undo."_s));
        m_app.shot(
            u"undone"_s, {u"Files restored to how they were before the last restore. Restore this note to undo."_s});
    }

    {
        SCOPED_TRACE("2. a turn in the folder that is not a git repository");
        // The current shop chat id is kept so the step can return to it afterwards.
        const QString shopChatNow = openChatId();
        openChat(notesChat);
        // After the cwd step, the test expects the notes folder's path to show in the chat.
        script(u"relay"_s, "cwd\nout One thing to do: buy milk.\n");
        send(u"What is left to do?"_s);
        ASSERT_TRUE(m_app.waitForText(u"One thing to do: buy milk."_s, turnTime));
        waitIdle();
        EXPECT_TRUE(m_app.shows(m_notesFolder)) << "the agent ran in the project's folder";
        EXPECT_FALSE(m_app.item(u"errorBannerRow"_s)) << "a folder without git is no error";
        m_app.shot(u"plain-folder-turn"_s,
            {u"What is left to do?"_s, u"One thing to do: buy milk."_s, u"No restore points"_s});
        openChat(shopChatNow);
    }

    {
        SCOPED_TRACE("7. skills made, run and deleted");
        // The intro text marks the skills dialog being open or closed.
        const QString intro = u"A skill is a saved set of instructions you run as a slash command"_s;
        send(u"/skills"_s);
        ASSERT_TRUE(m_app.waitForText(intro));
        m_app.click(u"newSkillButton"_s);
        m_app.typeInto(m_app.waitFor(u"skill-name"_s), u"release-check"_s);
        m_app.typeInto(m_app.waitFor(u"skill-description"_s), u"Checks a release before it ships"_s);
        m_app.typeInto(firstOfClass(m_app.waitFor(u"skill-body"_s), "QQuickTextEdit"),
            u"Check the version number and the changelog."_s);
        m_app.shot(u"skill-editor"_s, {u"release-check"_s, u"Check the version number and the changelog."_s});
        m_app.click(u"saveButton"_s);
        m_app.waitFor(u"skill-row-release-check"_s);
        m_app.shot(u"skills"_s, {intro, u"release-check"_s, u"Checks a release before it ships"_s});
        m_app.key(Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return !m_app.shows(intro); })) << "the skills dialog stayed open";

        // The agent saves its arguments and its stdin into these files. They are read together, so
        // the skill body may arrive in either.
        const QString prompt = m_app.folder() + u"/skill-prompt.txt"_s;
        const QString arguments = m_app.folder() + u"/skill-args.txt"_s;
        script(u"relay"_s,
            ("save-args " + arguments + "\nsave-stdin " + prompt + "\nout Version and changelog agree.\n").toUtf8());
        // send presses Escape on the slash menu, so Return runs the skill.
        send(u"/release-check"_s);
        ASSERT_TRUE(m_app.waitForText(u"Version and changelog agree."_s, turnTime));
        waitIdle();
        const QByteArray received = readFile(prompt) + readFile(arguments);
        EXPECT_TRUE(received.contains("Check the version number and the changelog.")) << received.toStdString();
        m_app.shot(u"skill-run"_s, {u"Version and changelog agree."_s});

        send(u"/skills"_s);
        ASSERT_TRUE(m_app.waitForText(intro));
        // Deletion asks first; actionButton confirms it.
        m_app.click(u"delete-release-check"_s);
        m_app.shot(u"skill-delete-question"_s, {u"release-check"_s});
        m_app.click(u"actionButton"_s);
        ASSERT_TRUE(spinUntil([&] { return !m_app.item(u"skill-row-release-check"_s); }))
            << "the skill is still listed";
        m_app.shot(u"skill-deleted"_s, {intro});
        m_app.key(Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return !m_app.shows(intro); })) << "the skills dialog stayed open";
    }

    {
        SCOPED_TRACE("7b. the project's instructions, typed after a click low in their box");
        m_app.click(u"instructionsButton"_s);
        QQuickItem *box = m_app.waitFor(u"project-instructions"_s);
        // The box stays disabled until the stored instructions are read, so typing earlier would
        // be lost.
        ASSERT_TRUE(spinUntil([&] { return box->isEnabled(); })) << "the instructions were never read";
        m_app.settleAfterInput();
        // An empty box: its lower half lies far below the first line.
        m_app.click(box, QPointF(box->width() / 2, box->height() * 0.8));
        m_app.type(u"Run the tests before you say it works."_s);
        EXPECT_EQ(box->property("text").toString(), u"Run the tests before you say it works."_s);
        m_app.shot(
            u"project-instructions"_s, {u"Instructions for shop"_s, u"Run the tests before you say it works."_s});
        m_app.clickText(u"Save"_s);
        ASSERT_TRUE(spinUntil([&] { return !m_app.item(u"project-instructions"_s); })) << "the dialog stayed open";
        // The saved file ends with a newline the user never typed.
        EXPECT_EQ(readFile(m_shopFolder + u"/NOBRA.md"_s), "Run the tests before you say it works.\n");
    }

    {
        SCOPED_TRACE("8. settings changes that survive a restart");
        const QString instructions = u"Answer in British English."_s;
        const auto openSettings = [&] {
            m_app.click(u"settingsButton"_s);
            m_app.waitFor(u"settings-screen"_s);
        };
        openSettings();
        QQuickItem *theme = m_app.waitFor(u"theme-choice"_s);
        // Clicks near the right edge of the theme choice; the wait below shows it ends on dark.
        m_app.click(theme, QPointF(theme->width() - 10, theme->height() / 2));
        ASSERT_TRUE(spinUntil([&] { return theme->property("currentValue").toString() == u"dark"_s; }));
        QQuickItem *scroll = m_app.waitFor(u"settings-scroll"_s);
        QQuickItem *autoReturn = m_app.waitFor(u"auto-return"_s);
        // Off-screen controls are scrolled into view before they are clicked.
        m_app.scrollTo(autoReturn, scroll);
        // Auto-return starts on, which is checked first so the click is known to turn it off.
        ASSERT_TRUE(autoReturn->property("checked").toBool());
        m_app.click(autoReturn);
        ASSERT_TRUE(spinUntil([&] { return !autoReturn->property("checked").toBool(); }));
        m_app.scrollTo(m_app.waitFor(u"cooldown-minutes"_s), scroll);
        // Return commits the typed 45.
        m_app.typeInto(m_app.waitFor(u"cooldown-minutes"_s), u"45"_s);
        m_app.key(Qt::Key_Return);
        QQuickItem *globalBox = m_app.waitFor(u"global-instructions"_s);
        m_app.scrollTo(globalBox, scroll);
        // Low in the empty box, below its first line.
        m_app.click(globalBox, QPointF(globalBox->width() / 2, globalBox->height() * 0.8));
        m_app.type(instructions);
        m_app.scrollTo(m_app.waitFor(u"instructions-save"_s), scroll);
        m_app.click(u"instructions-save"_s);
        ASSERT_TRUE(m_app.waitForText(u"Saved"_s));
        m_app.shot(u"settings"_s, {u"Appearance"_s, u"Behaviour"_s, u"Relay Agent"_s});
        m_app.click(u"settings-back"_s);
        ASSERT_TRUE(spinUntil([&] { return !m_app.item(u"settings-screen"_s); })) << "the settings stayed open";

        // The restart shows which settings were stored, not just shown.
        m_app.close();
        m_app.start();
        ASSERT_TRUE(spinUntil([&] { return pane() != nullptr; }, std::chrono::seconds(10)))
            << "the app did not open on the chat screen";
        openSettings();
        // waitFor runs inside each poll because the restart made new items.
        EXPECT_TRUE(spinUntil([&] {
            return m_app.waitFor(u"theme-choice"_s)->property("currentValue").toString() == u"dark"_s;
        })) << "the theme was not kept";
        // The stored values arrive a moment after the page opens.
        EXPECT_TRUE(spinUntil([&] { return !m_app.waitFor(u"auto-return"_s)->property("checked").toBool(); }))
            << "auto-return was not kept";
        EXPECT_TRUE(spinUntil([&] {
            return m_app.waitFor(u"cooldown-minutes"_s)->property("text").toString() == u"45"_s;
        })) << "the cooldown was not kept: "
            << m_app.waitFor(u"cooldown-minutes"_s)->property("text").toString().toStdString();
        EXPECT_TRUE(spinUntil([&] {
            return m_app.waitFor(u"global-instructions"_s)->property("text").toString() == instructions;
        })) << "the instructions were not kept";
        m_app.shot(u"settings-after-restart"_s, {u"Appearance"_s, instructions});
        m_app.click(u"settings-back"_s);
        ASSERT_TRUE(spinUntil([&] { return !m_app.item(u"settings-screen"_s); })) << "the settings stayed open";
    }

    {
        SCOPED_TRACE("9. the window closed in the middle of a reply, then opened again");
        const QString agentPid = m_app.folder() + u"/agent.pid"_s;
        const QString toolPid = m_app.folder() + u"/tool.pid"_s;
        // The test reads these two files as the pids of the agent and of its child. The 30-second
        // sleep keeps the reply unfinished well past turnTime and the 5-second kill wait.
        script(u"relay"_s,
            ("pidfile " + agentPid + "\nchild 30000 " + toolPid
                + "\nout Documenting the API, half way there.\n"
                  "sleep 30000\nout This line never comes.\n")
                .toUtf8());
        const QString chatId = openChatId();
        send(u"Document the API"_s);
        ASSERT_TRUE(m_app.waitForText(u"Documenting the API, half way there."_s, turnTime));
        m_app.shot(u"mid-reply"_s, {u"Document the API"_s, u"Documenting the API, half way there."_s});
        const qint64 agent = readFile(agentPid).trimmed().toLongLong();
        const qint64 tool = readFile(toolPid).trimmed().toLongLong();
        // Both processes must be alive before the close for the later check to mean anything.
        ASSERT_TRUE(processAlive(agent) && processAlive(tool));

        m_app.close();
        // After the window closes, the agent and its child must both be gone within 5 s.
        EXPECT_TRUE(spinUntil([&] { return !processAlive(agent) && !processAlive(tool); }, std::chrono::seconds(5)))
            << "an agent process outlived the window";

        m_app.start();
        ASSERT_TRUE(spinUntil([&] { return pane() != nullptr; }, std::chrono::seconds(10)))
            << "the app did not open on the chat screen";
        // The app may reopen on another chat, so the interrupted chat's tile is opened when
        // needed.
        if (openChatId() != chatId)
            openChat(chatId);
        waitForPane();
        ASSERT_TRUE(m_app.waitForText(u"Documenting the API, half way there."_s));
        // The line after the sleep is absent and the chat is not streaming, so the interrupted
        // reply was kept as it stood and not resumed.
        EXPECT_FALSE(m_app.shows(u"This line never comes."_s));
        EXPECT_FALSE(chat()->state().isStreaming) << "the stopped reply is not running again";
        m_app.shot(u"reopened"_s, {u"Document the API"_s, u"Documenting the API, half way there."_s});
    }
}

} // namespace
