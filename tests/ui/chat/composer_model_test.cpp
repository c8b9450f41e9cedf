/*
 * Checks ComposerModel without a view: what a key press or a button tap leads to, and what the
 * button, hint and status line show for a given text, enabled flag and streaming state. Each case
 * builds a fresh model and sets its inputs first. Only then does it attach a Recorder, so the
 * Recorder's list holds only the requests made by the one key press or tap under test. The last
 * test counts inputsChanged to check that a setter announces only a real change of value.
 */
#include "ui/chat/composer_model.h"

#include "harness/qt_printers.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// What the model asked for, as short words: "down", "up", "pick", "close", "send", "stop".
struct Recorder {
    // Built after the test has set the model's inputs, so anything emitted while setting them is
    // not recorded.
    explicit Recorder(ComposerModel &model)
    {
        // Only the sign of the delta matters: moveMenuRequested(1) gives "down", while -1 (or 0)
        // gives "up".
        QObject::connect(&model, &ComposerModel::moveMenuRequested,
            [this](int delta) { seen << (delta > 0 ? QStringLiteral("down") : QStringLiteral("up")); });
        QObject::connect(&model, &ComposerModel::pickRequested, [this] { seen << QStringLiteral("pick"); });
        QObject::connect(&model, &ComposerModel::closeMenuRequested, [this] { seen << QStringLiteral("close"); });
        QObject::connect(&model, &ComposerModel::sendRequested, [this] { seen << QStringLiteral("send"); });
        QObject::connect(&model, &ComposerModel::stopRequested, [this] { seen << QStringLiteral("stop"); });
    }
    // Requests in the order they were emitted. The tests compare it with a list of at most one
    // word, so a key that asked for two things would fail.
    QStringList seen;
};

// Plain ints rather than Qt::KeyboardModifiers, so they can be combined with | (shift | keypad)
// and passed straight to handleKey as an int.
constexpr int none = Qt::NoModifier;
constexpr int shift = Qt::ShiftModifier;
constexpr int ctrl = Qt::ControlModifier;
constexpr int alt = Qt::AltModifier;
constexpr int meta = Qt::MetaModifier;
constexpr int keypad = Qt::KeypadModifier;

// Every key the composer binds, and the keys next to them that it must leave to the field. A
// bound key is accepted, so the field never sees it: that is why the caret stays put on arrows
// while the menu is open and why Enter never adds a line break.
TEST(ComposerKeys, Table)
{
    const struct {
        const char *name;
        bool menuOpen;
        bool enabled;
        bool streaming;
        int key;
        int modifiers;
        const char *request; // "" for none
        // Whether handleKey reports the key as consumed. This is separate from the request: a
        // disabled composer swallows Enter with no request.
        bool accepted;
    } cases[] = {
        // The menu is open.
        {"openDown", true, true, false, Qt::Key_Down, none, "down", true},
        {"openUp", true, true, false, Qt::Key_Up, none, "up", true},
        {"openEnter", true, true, false, Qt::Key_Return, none, "pick", true},
        {"openKeypadEnter", true, true, false, Qt::Key_Enter, keypad, "pick", true},
        {"openTab", true, true, false, Qt::Key_Tab, none, "pick", true},
        {"openEscape", true, true, false, Qt::Key_Escape, none, "close", true},
        {"openEnterWhileStreaming", true, true, true, Qt::Key_Return, none, "pick", true},
        {"openShiftDownMovesTheCaret", true, true, false, Qt::Key_Down, shift, "", false},
        {"openCtrlUp", true, true, false, Qt::Key_Up, ctrl, "", false},
        {"openShiftEnterBreaksTheLine", true, true, false, Qt::Key_Return, shift, "", false},
        {"openBacktab", true, true, false, Qt::Key_Backtab, shift, "", false},
        {"openAltEscape", true, true, false, Qt::Key_Escape, alt, "", false},
        {"openLeftMovesTheCaret", true, true, false, Qt::Key_Left, none, "", false},
        {"openLetterTypes", true, true, false, Qt::Key_A, none, "", false},
        // The menu is closed.
        {"closedEnterSends", false, true, false, Qt::Key_Return, none, "send", true},
        {"closedKeypadEnterSends", false, true, false, Qt::Key_Enter, keypad, "send", true},
        {"closedEnterWhileStreaming", false, true, true, Qt::Key_Return, none, "send", true},
        {"closedShiftEnter", false, true, false, Qt::Key_Return, shift, "", false},
        {"closedShiftKeypadEnter", false, true, false, Qt::Key_Enter, shift | keypad, "", false},
        {"closedCtrlEnter", false, true, false, Qt::Key_Return, ctrl, "", false},
        {"closedAltEnter", false, true, false, Qt::Key_Return, alt, "", false},
        {"closedMetaEnter", false, true, false, Qt::Key_Return, meta, "", false},
        {"closedDown", false, true, false, Qt::Key_Down, none, "", false},
        {"closedUp", false, true, false, Qt::Key_Up, none, "", false},
        {"closedTab", false, true, false, Qt::Key_Tab, none, "", false},
        {"closedEscape", false, true, false, Qt::Key_Escape, none, "", false},
        {"closedDisabledEnterDoesNothing", false, false, false, Qt::Key_Return, none, "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposerModel model;
        // A slash command is present in every case, so the text is never empty. Enter can
        // therefore ask to send while the menu is closed.
        model.setText(QStringLiteral("/s"));
        model.setMenuOpen(c.menuOpen);
        model.setEnabled(c.enabled);
        model.setStreaming(c.streaming);
        Recorder recorder(model);
        EXPECT_EQ(model.handleKey(c.key, c.modifiers), c.accepted);
        // An empty request string (first character '\0') means no signal is expected, and compares
        // against an empty list.
        const QStringList expected = *c.request ? QStringList {QString::fromLatin1(c.request)} : QStringList {};
        EXPECT_EQ(recorder.seen, expected);
    }
}

TEST(ComposerButton, FollowsTheTextTheFieldAndTheReply)
{
    const struct {
        const char *name;
        const char *text;
        bool enabled;
        bool streaming;
        ComposerModel::ButtonMode mode;
        const char *tooltip;
        bool canSend;
        // The signal expected from tapButton, in the Recorder's words.
        const char *tap; // "" for none
    } cases[] = {
        {"text", "hello", true, false, ComposerModel::ButtonMode::Send, "Send", true, "send"},
        {"empty", "", true, false, ComposerModel::ButtonMode::SendInactive, "Send", false, ""},
        {"onlyBlanksAndLineBreaks", "  \n\t \n", true, false, ComposerModel::ButtonMode::SendInactive, "Send", false,
            ""},
        {"disabled", "hello", false, false, ComposerModel::ButtonMode::SendInactive, "Send", false, ""},
        {"streamingEmpty", "", true, true, ComposerModel::ButtonMode::Stop, "Stop", false, "stop"},
        {"streamingWithText", "next", true, true, ComposerModel::ButtonMode::Stop, "Stop", false, "stop"},
        {"streamingDisabled", "", false, true, ComposerModel::ButtonMode::Stop, "Stop", false, "stop"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ComposerModel model;
        // Read as UTF-8 so the blank-only text keeps its tabs and line breaks.
        model.setText(QString::fromUtf8(c.text));
        model.setEnabled(c.enabled);
        model.setStreaming(c.streaming);
        Recorder recorder(model);
        EXPECT_EQ(model.buttonMode(), c.mode);
        EXPECT_EQ(model.buttonTooltip(), QString::fromLatin1(c.tooltip));
        EXPECT_EQ(model.canSend(), c.canSend);
        // Tapped in every case, inactive ones included. An inactive Send must emit nothing, and
        // Stop emits stop even when the field is disabled.
        model.tapButton();
        const QStringList expected = *c.tap ? QStringList {QString::fromLatin1(c.tap)} : QStringList {};
        EXPECT_EQ(recorder.seen, expected);
    }
}

// Covers the order of precedence: the status override first, then the streaming line, then the
// typing hint.
TEST(ComposerModel, HintAndStatusLine)
{
    ComposerModel model;
    model.setAgentName(QStringLiteral("Streamer"));
    EXPECT_EQ(model.hint(), QStringLiteral("Message Streamer"));
    // The default line, shown while not streaming and with no override; statusWarning stays false
    // for it.
    EXPECT_EQ(model.statusText(), QStringLiteral("Type / for commands \u00b7 Shift+Enter for a new line"));
    EXPECT_FALSE(model.statusWarning());

    model.setStreaming(true);
    EXPECT_EQ(model.statusText(), QStringLiteral("Streamer is replying"));
    EXPECT_FALSE(model.statusWarning());

    // A queued turn counts as streaming, and its line wins.
    const QString queued = QStringLiteral("Queued. Sends when Plainer resets (14:05).");
    // An override beats the streaming line and is the only case here that raises statusWarning.
    model.setStatusOverride(queued);
    EXPECT_EQ(model.statusText(), queued);
    EXPECT_TRUE(model.statusWarning());

    // The override outlives the end of streaming; only clearing it restores the default line.
    model.setStreaming(false);
    EXPECT_EQ(model.statusText(), queued);
    // An empty override counts as none.
    model.setStatusOverride(QString());
    EXPECT_EQ(model.statusText(), QStringLiteral("Type / for commands \u00b7 Shift+Enter for a new line"));
}

TEST(ComposerModel, AnnouncesOnlyRealChanges)
{
    ComposerModel model;
    int changes = 0;
    // Counts every emission of inputsChanged from here on, across all setters.
    QObject::connect(&model, &ComposerModel::inputsChanged, [&] { ++changes; });
    model.setText(QStringLiteral("a"));
    model.setText(QStringLiteral("a"));
    model.setStreaming(false);
    model.setAgentName(QStringLiteral("Coder"));
    // Two changes: the first setText and setAgentName. Repeating "a" and setting streaming to
    // false, as it already was, must emit nothing.
    EXPECT_EQ(changes, 2);
}

} // namespace
