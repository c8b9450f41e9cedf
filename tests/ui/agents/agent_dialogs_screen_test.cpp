/*
 * Takes screenshots of the agent editor and connect dialogs through two QML harness files, and
 * checks how they behave while shown. Each case makes a fresh ViewWorld and loads
 * AgentEditorShot.qml or AgentConnectShot.qml with its properties. takeScreenshots calls the
 * case's prepare callback and can call it more than once, so the acted and typed flags keep
 * one-time actions to the first call. prepare opens the dialog, may drive the model (for example
 * running a test through the fake agent with a step script), waits with spinUntil and
 * waitUntilStill, then scrolls. Other tests find items by object name to check scroll bars,
 * whole-line heights, the clearing of the key field and text selection.
 */
#include "ui/view_items.h"

#include "app/agent_settings_controller.h"
#include "harness/async_helpers.h"
#include "runtime/provider_registry.h"
#include "ui/agents/agent_editor_model.h"
#include "ui/agents/api_key_hand_over.h"

#include <QFile>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace std::chrono_literals;
using namespace varnel;
using namespace view_testing;
using testing_support::spinUntil;

namespace {

// Both QML paths are built from VIEW_TEST_QML_DIR, a path given at compile time.
const QUrl editorShot = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/AgentEditorShot.qml"));
const QUrl connectShot = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/AgentConnectShot.qml"));

// One editor screenshot case. An empty agentId opens the form for a new agent, and detected fills
// that form as if the program had been found. expectedTexts goes to takeScreenshots as the strings
// the pictures must show.
struct EditorShot {
    const char *name;
    QString agentId;
    QString detected;
    // What the user does once, before the first picture; the pictures wait for `ready`.
    std::function<void(AgentEditorModel &, ViewWorld &)> act;
    // Polled for up to 20 s before each picture. act changes the model once, and ready says when
    // the result is on screen.
    std::function<bool(AgentEditorModel &)> ready;
    // Also flips the fade check in prepare: once scrolled to the end, the bottom fade must be
    // gone.
    bool scrollToEnd = false;
    QStringList expectedTexts;
};

} // namespace

TEST(AgentEditorScreen, BuiltInCustomNewAndTheTestPanel)
{
    // For cases with no action the form is ready as soon as it opens.
    const auto idle = [](AgentEditorModel &) {
        return true;
    };
    const auto testDone = [](AgentEditorModel &m) {
        return !m.test()->isRunning();
    };
    // Builds an act that points the run command at the fake agent with a script written into the
    // world, then starts the test. For example "stdin\nexit 0\n" reads the prompt and exits
    // without output, which gives the "printed nothing" message.
    const auto runWith = [](const QByteArray &steps) {
        return [steps](AgentEditorModel &m, ViewWorld &world) {
            m.setRunCommand(
                QStringLiteral("%1 --script %2").arg(FAKE_AGENT_PATH, world.writeScript("test.steps", steps)));
            m.runTest();
        };
    };
    // A pair of rows with the "-end" suffix shows the same form scrolled to its bottom.
    // "new-error" calls save on an empty new form so that the name error shows. "test-running"
    // sleeps for a minute so the picture catches the running state.
    const std::vector<EditorShot> shots {
        {"builtin-claude", "claude", "", {}, idle, false,
            {"Edit Claude Code", "Run command", "claude -p --output-format stream-json", "Program path (optional)",
                "Found on PATH", "Browse", "Limit messages", "Default model", "Reset to defaults",
                "Sign-in and API key", "Test", "Cancel", "Save"}},
        {"builtin-claude-end", "claude", "", {}, idle, true,
            {"Fallback models (optional)", "Reset time pattern (optional)", "Extra arguments per permission mode",
                "Ask", "Edit files", "Full auto", "Plan (/plan)", "Use this agent"}},
        {"custom-fake", fakeAgentId, "", {}, idle, false,
            {"Edit Fake Agent", "Name", "Fake Agent", "Run command", "Version command",
                "Used to check that it is installed.", "Remove", "Save"}},
        {"custom-fake-end", fakeAgentId, "", {}, idle, true,
            {"Model arguments (optional)", "Default model (optional)", "Used when the model arguments above are set.",
                "Use this agent"}},
        {"new-detected", "", "aider", {}, idle, false,
            {"Add agent", "Aider", "aider --version",
                "Check \"aider --help\" for how to run it with a single message, without a terminal.", "usage limit"}},
        {"new-error", "", "", [](AgentEditorModel &m, ViewWorld &) { m.save(); }, idle, true,
            {"Give the agent a name.", "Add agent"}},
        {"test-running", fakeAgentId, "", runWith("stdin\nsleep 60000\n"),
            [](AgentEditorModel &m) { return m.test()->isRunning(); }, true,
            {"Running \"Reply with the single word OK.\" in an empty folder\u2026"}},
        {"test-passed", fakeAgentId, "", runWith("stdin\nout OK\nout (the fake agent says hello)\n"), testDone, true,
            {"It works (", "(the fake agent says hello)"}},
        {"test-failed", fakeAgentId, "", runWith("stdin\nexit 0\n"), testDone, true,
            {"It ran but printed nothing. Check the run command"}},
    };

    for (const EditorShot &shot : shots) {
        SCOPED_TRACE(shot.name);
        ViewWorld world;
        // prepare can be called once per picture. The flag starts the action only on the first
        // call, so a test run is not started again for each picture.
        bool acted = false;
        const QStringList written = takeScreenshots(world,
            {.family = QStringLiteral("agents"),
                .name = QStringLiteral("editor-") + QString::fromLatin1(shot.name),
                .qml = editorShot,
                .properties = {{"agentId", shot.agentId}, {"detectedExecutable", shot.detected}},
                .expectedTexts = shot.expectedTexts,
                .prepare = [&](QQuickItem *root) {
                    QMetaObject::invokeMethod(root, "openDialog");
                    auto *model = root->findChild<AgentEditorModel *>();
                    ASSERT_NE(model, nullptr);
                    if (!acted && shot.act)
                        shot.act(*model, world);
                    acted = true;
                    EXPECT_TRUE(spinUntil([&] { return shot.ready(*model); }, 20s));
                    // Past the panel's own scroll to the end, laid out.
                    ASSERT_TRUE(waitUntilStill(*root->window()));
                    if (shot.scrollToEnd) {
                        QMetaObject::invokeMethod(root, "scrollToEnd");
                        ASSERT_TRUE(waitUntilStill(*root->window()));
                    }
                    // Cut by the small window, the form fades out at its bottom edge until its
                    // end is shown.
                    if (root->window()->height() == 600 || shot.scrollToEnd) {
                        const bool faded = findShown(root->window()->contentItem(), "editor-more-below") != nullptr;
                        EXPECT_EQ(faded, !shot.scrollToEnd) << root->window()->height();
                    }
                }});
        // takeScreenshots returns the files it wrote, and every editor case must give four.
        EXPECT_EQ(written.size(), 4);
    }
}

namespace {

// One connect case. scroll is passed unchanged to the root's scrollTo. Values here run from 0 to
// 1, and 1 reaches the budget block at the bottom.
struct ConnectShot {
    const char *name;
    QString agentId;
    double scroll = 0;
    QStringList expectedTexts;
};

} // namespace

TEST(AgentConnectScreen, EachAgentsSections)
{
    const std::vector<ConnectShot> shots {
        {"codex", "codex", 0,
            {"Connect Codex CLI", "never saves your keys", "Use your plan", "codex login",
                "Opens your browser to sign in with your ChatGPT plan.", "Use an API key (pay per use)",
                "Create a key at https://platform.openai.com/api-keys", "Paste your API key", "Save in Codex CLI",
                "Or in a terminal:", "printenv OPENAI_API_KEY | codex login --with-api-key", "Done"}},
        {"codex-budget", "codex", 1, {"Budget (API key only)", "Set budget", "Done"}},
        {"claude", "claude", 0,
            {"Connect Claude Code", "claude auth login", "claude auth login --console",
                "Signs in to your developer account in the browser", "Or add a key to your shell profile"}},
        {"claude-env", "claude", 0.6,
            {"export ANTHROPIC_API_KEY=\"your-key\"", "ANTHROPIC_API_KEY is not set",
                "While ANTHROPIC_API_KEY is set, Claude Code uses the key instead of your plan."}},
        {"gemini", "gemini", 0,
            {"Connect Gemini CLI", "Signing in with a personal Google account", "Create a key at",
                "Add your key to your shell profile, then restart Varnel:", "export GEMINI_API_KEY=\"your-key\""}},
        {"custom", fakeAgentId, 0,
            {"Connect Fake Agent", "Sign in to Fake Agent in a terminal the way its documentation describes.", "Done"}},
    };
    for (const ConnectShot &shot : shots) {
        SCOPED_TRACE(shot.name);
        ViewWorld world;
        // Cleared in each world so that the environment row reads "is not set", as its expected
        // text says.
        qunsetenv("ANTHROPIC_API_KEY");
        const QStringList written = takeScreenshots(world,
            {.family = QStringLiteral("agents"),
                .name = QStringLiteral("connect-") + QString::fromLatin1(shot.name),
                .qml = connectShot,
                .properties = {{"agentId", shot.agentId}},
                .expectedTexts = shot.expectedTexts,
                .prepare = [&](QQuickItem *root) {
                    QMetaObject::invokeMethod(root, "openDialog");
                    // Open and laid out, so that the scroll knows how far the content reaches.
                    ASSERT_TRUE(waitUntilStill(*root->window()));
                    QMetaObject::invokeMethod(root, "scrollTo", Q_ARG(QVariant, shot.scroll));
                }});
        EXPECT_EQ(written.size(), 4);
    }
}

TEST(AgentConnectScreen, TheKeyFieldsMessages)
{
    struct Case {
        const char *name;
        QByteArray login;
        QString expected;
    };
    for (const Case &c : {Case {"saved", "stdin\n", "Saved in Codex CLI. Varnel did not keep a copy."},
             Case {"refused", "stdin\nerr Error: the key was refused (401).\nexit 1\n",
                 "Error: the key was refused (401)."}}) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        // The codex built-in's login runs the fake agent here, through its program path.
        const QString script = world.writeScript("login.steps", c.login);
        qputenv("FAKE_AGENT_SCRIPT", script.toUtf8());
        // A copy of the built-in is saved with its program path set to the fake agent. runTask
        // waits for the save to end, so the dialog opens with that path already in place.
        const auto codex = world.scope().read(providerRegistryProvider)->byId(QStringLiteral("codex"));
        testing_support::runTask(world.scope()
                .read(agentSettingsProvider)
                ->saveAgent(codex->copyWith({.customExecutablePath = QStringLiteral(FAKE_AGENT_PATH)})));
        // The key is typed only on the first prepare call. Later pictures just wait for the same
        // attempt to end.
        bool typed = false;
        takeScreenshots(world,
            {.family = QStringLiteral("agents"),
                .name = QStringLiteral("connect-codex-key-") + QString::fromLatin1(c.name),
                .qml = connectShot,
                .properties = {{"agentId", QStringLiteral("codex")}},
                .expectedTexts = {c.expected},
                .prepare = [&](QQuickItem *root) {
                    QMetaObject::invokeMethod(root, "openDialog");
                    ASSERT_TRUE(waitUntilStill(*root->window()));
                    auto *handOver = root->findChild<ApiKeyHandOver *>();
                    ASSERT_NE(handOver, nullptr);
                    // The root's QML find method returns the item as a QVariant holding a QObject,
                    // so the result is unwrapped and cast.
                    QVariant found;
                    QMetaObject::invokeMethod(
                        root, "find", Q_RETURN_ARG(QVariant, found), Q_ARG(QVariant, QStringLiteral("api-key-field")));
                    auto *field = found.value<QObject *>();
                    ASSERT_NE(field, nullptr);
                    if (!typed) {
                        QMetaObject::invokeMethod(root, "find", Q_RETURN_ARG(QVariant, found),
                            Q_ARG(QVariant, QStringLiteral("api-key-save")));
                        auto *button = qobject_cast<QQuickItem *>(found.value<QObject *>());
                        auto *fieldItem = qobject_cast<QQuickItem *>(field);
                        ASSERT_TRUE(button && fieldItem);
                        // The widths are taken before typing so that they can be compared while
                        // "Saving…" is shown.
                        const qreal buttonWidth = button->width();
                        const qreal fieldWidth = fieldItem->width();
                        // Typed and Enter pressed, as the user would.
                        field->setProperty("text", QStringLiteral("sk-shot-key"));
                        // Invoking the accepted signal stands in for pressing Enter, which starts
                        // the save.
                        QMetaObject::invokeMethod(field, "accepted");
                        EXPECT_TRUE(handOver->isSaving());
                        // "Saving…" in a button as wide as "Save in Codex CLI": the field keeps its width.
                        EXPECT_EQ(button->property("text").toString(), QStringLiteral("Saving\u2026"));
                        EXPECT_EQ(button->width(), buttonWidth);
                        EXPECT_EQ(fieldItem->width(), fieldWidth);
                    }
                    typed = true;
                    // Both the saved case and the refused case must leave the field empty with no
                    // undo history once saving ends.
                    EXPECT_TRUE(spinUntil([&] { return !handOver->isSaving(); }, 15s));
                    EXPECT_EQ(field->property("text").toString(), QString()) << "the key stays in the field";
                    EXPECT_FALSE(field->property("canUndo").toBool()) << "undo would bring the key back";
                }});
        // Cleared inside the loop so that the next case's world starts without this case's script.
        qunsetenv("FAKE_AGENT_SCRIPT");
    }
}

namespace {

// Returns the first shown item whose text property equals text exactly, or null if there is none.
QQuickItem *itemWithText(QQuickItem *root, const QString &text)
{
    return findItemIf(
        root, [&](QQuickItem *item) { return isShown(item) && item->property("text").toString() == text; });
}

} // namespace

TEST(AgentConnectScreen, TheKeyPageAddressCanBeSelected)
{
    ViewWorld world;
    // The view is shown without taking screenshots, so mouse events can go to its window.
    ShownView shown(world, connectShot, {{"agentId", QStringLiteral("codex")}});
    ASSERT_TRUE(shown.ok());
    QMetaObject::invokeMethod(shown.root(), "openDialog");
    ASSERT_TRUE(waitUntilStill(shown.window()));
    QQuickItem *help
        = itemWithText(shown.window().contentItem(), "Create a key at https://platform.openai.com/api-keys");
    ASSERT_NE(help, nullptr);
    // A double click on the address selects a word of it, to copy.
    QTest::mouseDClick(&shown.window(), Qt::LeftButton, {},
        help->mapToScene({help->property("contentWidth").toReal() - 20, help->height() / 2}).toPoint());
    EXPECT_FALSE(help->property("selectedText").toString().isEmpty());
}

TEST(AgentEditorScreen, LongLimitMessagesAndTestOutputShowTheirScrollBarsAndWholeLines)
{
    ViewWorld world;
    // Six lines in a field of four.
    const QString sixLimits = QStringLiteral(
        "usage limit\nquota exceeded\nrate limited\ntry again later\nout of credits\ntoo many requests");
    // Thirty-one printed lines in all: "OK" first, then thirty numbered lines, more than the
    // output box shows at once.
    QStringList output {QStringLiteral("out OK")};
    for (int line = 1; line <= 30; ++line)
        output << QStringLiteral("out line %1 of what the agent printed").arg(line);
    const QString script = world.writeScript("long.steps", ("stdin\n" + output.join('\n') + "\n").toUtf8());
    bool acted = false;
    // A line's height as the text lays it out.
    const auto lineOf = [](QQuickItem *text) {
        return text->property("contentHeight").toReal() / std::max(1, text->property("lineCount").toInt());
    };
    // True when the height is within 0.02 of a whole number of lines. For example, 80 px with 20
    // px lines gives 4.0 and passes, while 90 px gives 4.5 and fails.
    const auto wholeLines = [&](QQuickItem *flick, QQuickItem *text) {
        const qreal line = lineOf(text);
        const qreal height = flick->height();
        return std::abs(height / line - std::round(height / line)) < 0.02;
    };
    takeScreenshots(world,
        {.family = QStringLiteral("agents"),
            .name = QStringLiteral("editor-long-limits-and-output"),
            .qml = editorShot,
            .properties = {{"agentId", fakeAgentId}},
            .expectedTexts = {"line 1 of what the agent printed", "It works ("},
            .prepare = [&](QQuickItem *root) {
                QMetaObject::invokeMethod(root, "openDialog");
                auto *model = root->findChild<AgentEditorModel *>();
                ASSERT_NE(model, nullptr);
                // The patterns are set and the test started only on the first call, so each later
                // picture shows the same finished run.
                if (!acted) {
                    model->setLimitPatterns(sixLimits);
                    model->setRunCommand(QStringLiteral("%1 --script %2").arg(FAKE_AGENT_PATH, script));
                    model->runTest();
                }
                acted = true;
                ASSERT_TRUE(spinUntil([&] { return !model->test()->isRunning(); }, 20s));
                ASSERT_TRUE(waitUntilStill(*root->window()));
                QQuickItem *content = root->window()->contentItem();

                QQuickItem *patterns = findItem(content, "field-limitPatterns");
                ASSERT_NE(patterns, nullptr);
                EXPECT_NE(findShown(patterns, "text-area-scroll-bar"), nullptr) << "six lines in four";
                // Scrolled to its last line, the field's top edge falls between two lines.
                auto *area = patterns->property("area").value<QQuickItem *>();
                ASSERT_NE(area, nullptr);
                // Moving the cursor to the end makes the field scroll to its last line.
                area->setProperty("cursorPosition", area->property("length"));
                // The area sits two levels below the flickable whose contentY is read, so this
                // depends on how the field nests its items.
                auto *flick = area->parentItem() ? area->parentItem()->parentItem() : nullptr;
                ASSERT_NE(flick, nullptr);
                const qreal line = lineOf(area);
                const qreal scrolled = flick->property("contentY").toReal();
                EXPECT_GT(scrolled, 0);
                // Six lines in a field of four leave two lines hidden, so contentY should be about
                // two line heights, a whole multiple within 0.02.
                EXPECT_NEAR(scrolled / line, std::round(scrolled / line), 0.02) << scrolled << " of lines " << line;
                EXPECT_TRUE(wholeLines(flick, area)) << flick->height();

                QQuickItem *outputBox = findShown(content, "test-output");
                ASSERT_NE(outputBox, nullptr);
                EXPECT_NE(findShown(outputBox, "test-output-scroll-bar"), nullptr) << "thirty lines in 160 pixels";
                // The output box is capped at 160 px, so thirty-one lines must bring up its scroll
                // bar rather than grow it.
                EXPECT_LE(outputBox->height(), 160);
                QQuickItem *outputText
                    = findItemIf(outputBox, [](QQuickItem *item) { return item->inherits("QQuickTextEdit"); });
                ASSERT_NE(outputText, nullptr);
                EXPECT_TRUE(wholeLines(outputBox, outputText)) << outputBox->height();
                // Scrolled to the end so that the picture shows the test panel with its output.
                QMetaObject::invokeMethod(root, "scrollToEnd");
                ASSERT_TRUE(waitUntilStill(*root->window()));
            }});
    // The field itself, its last lines in view.
    takeScreenshots(world,
        {.family = QStringLiteral("agents"),
            .name = QStringLiteral("editor-long-limits"),
            .qml = editorShot,
            .properties = {{"agentId", fakeAgentId}},
            .expectedTexts = {"Limit messages", "too many requests"},
            .prepare = [&](QQuickItem *root) {
                QMetaObject::invokeMethod(root, "openDialog");
                auto *model = root->findChild<AgentEditorModel *>();
                ASSERT_NE(model, nullptr);
                // No flag is needed here: setting the same patterns again on each call changes
                // nothing.
                model->setLimitPatterns(sixLimits);
                ASSERT_TRUE(waitUntilStill(*root->window()));
                QQuickItem *content = root->window()->contentItem();
                QQuickItem *patterns = findItem(content, "field-limitPatterns");
                ASSERT_NE(patterns, nullptr);
                auto *area = patterns->property("area").value<QQuickItem *>();
                ASSERT_NE(area, nullptr);
                area->setProperty("cursorPosition", area->property("length"));
                QQuickItem *scroller = findItem(content, "editor-scroller");
                ASSERT_NE(scroller, nullptr);
                // The field's top in the scroller's content coordinates. The scroll puts it 60 px
                // below the top of the view, or at 0 if the field starts higher.
                const qreal top
                    = patterns->mapToItem(scroller->property("contentItem").value<QQuickItem *>(), {0, 0}).y();
                scroller->setProperty("contentY", std::max<qreal>(0, top - 60));
            }});
}
