// Where the keys go in the real window: a click anywhere in a multi-line field's box gives it the
// caret, the instructions editor has the keys when its dialog opens, the composer has them again
// after the agent picker's menu and its model dialog, the onboarding's arrow keys work again after a
// dialog and after the real folder picker, and Tab through the agent editor's long form scrolls to the field.

#include "ui/agent_states_world.h"
#include "ui/shown_root.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"

#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "ui/shell/file_picker.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::spinUntil;

// Whether the item with the keys is the container or lies inside it.
bool focusInside(QQuickWindow &window, const QQuickItem *container)
{
    // A null container or no focused item gives false instead of a null dereference.
    const QQuickItem *focused = window.activeFocusItem();
    return container && focused && (focused == container || container->isAncestorOf(focused));
}

// The editing item of a kit text area (OutlinedTextArea).
QQuickItem *editorOf(QQuickItem *textArea)
{
    // Null in gives null out, so a field not found yet does not crash the spin that retries it.
    return textArea ? textArea->property("area").value<QQuickItem *>() : nullptr;
}

// The chat pane may not exist yet; null then lets a spinUntil caller try again.
QQuickItem *composerOf(ShownRoot &shown)
{
    QQuickItem *pane = shown.pane();
    return pane ? pane->property("composer").value<QQuickItem *>() : nullptr;
}

TEST(RootFocus, AClickInTheEmptyLowerPartOfATextBoxTypesIntoIt)
{
    // Each case opens a different form, but the click and the typing that follow are the same for
    // all.
    struct Case {
        const char *name;
        // Opens the form and answers the text area; the keys are somewhere else then.
        std::function<QQuickItem *(ShownRoot &, const QString &folder)> open;
    };
    const Case cases[] = {
        {"the skill editor's instructions, the command field focused",
            [](ShownRoot &shown, const QString &folder) -> QQuickItem * {
                // openSkills is given the project's folder, so the editor opens for that project.
                QMetaObject::invokeMethod(shown.root(), "openSkills", Q_ARG(QVariant, folder));
                click(shown.waitForInWindow(u"newSkillButton"_s));
                QQuickItem *name = shown.waitForInWindow(u"skill-name"_s);
                // Waiting for the name field to take the keys proves the focus is elsewhere before
                // the body is clicked, so the click has to move it.
                EXPECT_TRUE(spinUntil([&] { return focusInside(shown.window(), name); }));
                return shown.waitForInWindow(u"skill-body"_s);
            }},
        {"the global instructions of the settings page",
            [](ShownRoot &shown, const QString &) -> QQuickItem * {
                EXPECT_TRUE(shown.openSettings());
                QQuickItem *field = shown.waitFor(u"global-instructions"_s);
                // Scrolled into view so the click lands on the field and not on whatever lies over
                // it below the fold.
                shown.scrollTo(field);
                return field;
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world for each case, so nothing one case opened or typed carries into the next.
        ViewWorld world;
        finishOnboarding(world);
        const QString folder = openProject(world, u"shop"_s);
        ShownRoot shown(world);
        ASSERT_TRUE(shown.ok());
        QQuickItem *field = c.open(shown, folder);
        ASSERT_NE(field, nullptr);
        // Waiting until nothing moves keeps an opening animation from shifting the field away from
        // the click point.
        ASSERT_TRUE(waitUntilStill(shown.window()));
        // The box must be empty, so its lower part holds no line of text and the click can only
        // hit the box itself.
        ASSERT_EQ(field->property("text").toString(), u""_s);
        // The keys must start elsewhere, or the focus check after the click would prove nothing.
        ASSERT_FALSE(focusInside(shown.window(), field));

        // Near the bottom of the empty box, far below the first line.
        click(field, QPointF(field->width() / 2, field->property("boxHeight").toReal() - 10));
        // Polled with spinUntil so the focus may settle over later turns of the event loop.
        ASSERT_TRUE(spinUntil([&] { return focusInside(shown.window(), field); })) << "the click took no focus";
        shown.type(u"lint first"_s);
        // The exact text shows the keys went into this field and nowhere else.
        EXPECT_EQ(field->property("text").toString(), u"lint first"_s);
    }
}

TEST(RootFocus, TheInstructionsEditorHasTheKeysWhenItsDialogOpens)
{
    ViewWorld world;
    finishOnboarding(world);
    const QString folder = openProject(world, u"shop"_s);
    {
        // The project's instructions file is written before the window is shown, so the dialog
        // opens on existing text; the inner block closes the file before it is read.
        QFile notes(folder + u"/NOBRA.md"_s);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("- Keep it short\n");
    }
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    click(shown.waitForInWindow(u"instructionsButton"_s));
    QQuickItem *field = shown.waitForInWindow(u"project-instructions"_s);
    ASSERT_NE(field, nullptr);
    // Once the file is read, the caret is in the editor: typing needs no click.
    ASSERT_TRUE(spinUntil([&] { return field->property("text").toString() == u"- Keep it short\n"_s; }));
    // The keys must be with the inner editing item, not just the wrapper, since that item is the
    // one that takes typed text.
    ASSERT_TRUE(spinUntil([&] { return focusInside(shown.window(), editorOf(field)); }))
        << "the keys are with " << focusedClass(shown.window()).toStdString();
    shown.type(u"x"_s);
    // Only contains is checked, since where the caret sits in the existing text is not fixed.
    EXPECT_TRUE(field->property("text").toString().contains(u'x'));
}

TEST(RootFocus, TheComposerHasTheKeysAgainAfterTheAgentPicker)
{
    struct Case {
        const char *name;
        // Done with the picker's menu open.
        std::function<void(ShownRoot &)> use;
    };
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions
    // returning void, and this lambda returns the field; null comes back when the dialog never
    // shows.
    const auto openModelDialog = [](ShownRoot &shown) -> QQuickItem * {
        QQuickItem *row = shown.waitForInWindow(u"picker-row-model"_s);
        EXPECT_TRUE(waitUntilOpen(row));
        click(row, {40, 24});
        QQuickItem *field = shown.waitForInWindow(u"model-field"_s);
        EXPECT_TRUE(field && waitUntilOpen(field));
        return field;
    };
    const Case cases[] = {
        {"an agent's row",
            [](ShownRoot &shown) {
                click(shown.waitForInWindow(u"picker-row-fake"_s), {40, 24});
            }},
        {"Escape",
            [](ShownRoot &shown) {
                shown.key(Qt::Key_Escape);
            }},
        {"the model dialog cancelled",
            [&](ShownRoot &shown) {
                // Opens the model dialog from the menu and cancels it; the checks after the case
                // then require that no popup is left open.
                ASSERT_NE(openModelDialog(shown), nullptr);
                click(shown.waitForInWindow(u"cancelButton"_s), {10, 10});
            }},
        {"Use model",
            [&](ShownRoot &shown) {
                QQuickItem *field = openModelDialog(shown);
                ASSERT_NE(field, nullptr);
                // The model name is set straight on the field, so the only input driven in this
                // case is the Use model click.
                field->setProperty("text", u"fake-small"_s);
                click(shown.waitForInWindow(u"useModelButton"_s), {10, 10});
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AgentStatesWorld agents;
        agents.waitForChecks();
        finishOnboarding(agents.world());
        ShownRoot shown(agents.world());
        ASSERT_TRUE(shown.ok());
        QQuickItem *composer = nullptr;
        // The composer is read inside the spin and kept, so the final check compares the focus
        // with the same item that held it at the start.
        ASSERT_TRUE(spinUntil([&] {
            composer = composerOf(shown);
            return composer && focusInside(shown.window(), composer);
        })) << "the composer never had the keys";

        QQuickItem *chip = shown.waitForInWindow(u"provider-picker"_s);
        ASSERT_NE(chip, nullptr);
        click(chip, {10, 10});
        // The auto row being open shows the picker's menu is up before the case acts on it.
        ASSERT_TRUE(waitUntilOpen(shown.waitForInWindow(u"picker-row-auto"_s)));
        c.use(shown);
        // Requiring every popup closed first separates a picker that stayed open from one that
        // closed but kept the keys.
        ASSERT_TRUE(spinUntil([&] { return visiblePopups(shown.window()).isEmpty(); })) << "the picker stayed open";
        EXPECT_TRUE(spinUntil([&] { return focusInside(shown.window(), composer); }))
            << "the keys are with " << focusedClass(shown.window()).toStdString();
    }
}

TEST(RootFocus, OnboardingsArrowKeysWorkAgainAfterAConnectionDialog)
{
    struct Case {
        const char *name;
        std::function<void(ShownRoot &)> close;
    };
    const Case cases[] = {
        {"closed by Escape",
            [](ShownRoot &shown) {
                shown.key(Qt::Key_Escape);
            }},
        {"closed by Done",
            [](ShownRoot &shown) {
                click(shown.waitForInWindow(u"doneButton"_s));
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        ShownRoot shown(world);
        ASSERT_TRUE(shown.ok());
        // The home must be the onboarding screen and hold the keys before Right is sent, or the
        // arrow would reach nothing.
        ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"OnboardingScreen"_s; }));
        ASSERT_TRUE(spinUntil([&] { return focusInside(shown.window(), shown.home()); }));
        // Right moves onboarding to page 1, where the connect-codex button is clicked.
        shown.key(Qt::Key_Right);
        ASSERT_TRUE(spinUntil([&] { return shown.home()->property("page").toInt() == 1; }));

        click(shown.waitFor(u"connect-codex"_s));
        ASSERT_NE(shown.waitForDialog(), nullptr);
        c.close(shown);
        // All dialogs must be gone before Left is sent, so the arrow can only reach the onboarding
        // screen.
        ASSERT_TRUE(spinUntil([&] { return shown.dialogs().isEmpty(); }));
        shown.key(Qt::Key_Left);
        // Left taking the screen back to page 0 is the proof the keys returned to it.
        EXPECT_TRUE(spinUntil([&] { return shown.home()->property("page").toInt() == 0; }))
            << "Left did nothing; the keys are with " << focusedClass(shown.window()).toStdString();
    }
}

// The folder picker is Qt's own fallback dialog here, a popup outside the views: when it goes, the
// keys go to nobody until the root view hands them back to the screen.
TEST(RootFocus, OnboardingsArrowKeysWorkAgainAfterTheRealFolderPicker)
{
    struct Case {
        const char *name;
        // The button of the picker's to press, none: Escape.
        const char *button;
        bool chooses;
    };
    const Case cases[] = {
        {"closed by Escape", nullptr, false},
        {"cancelled", "Cancel", false},
        {"a folder chosen", "Choose", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        // One picker is made on the world's engine and the provider is overridden to hand out that
        // same picker, so the test can reach its open dialog.
        auto picker = std::make_shared<DialogFilePicker>(&world.engine());
        world.scope().override(
            filePickerProvider, [picker](const Ref &) -> std::shared_ptr<FilePicker> { return picker; });
        // The picker opens in the working folder, which holds the one folder the user picks.
        const QString shownFolder = world.path(u"picks"_s);
        const QString site = world.path(u"picks/site"_s);
        // The process's working folder is saved and set to the picks folder, because the picker
        // opens in whatever folder is current.
        const QString workingFolder = QDir::currentPath();
        QDir::setCurrent(shownFolder);
        ShownRoot shown(world);
        ASSERT_TRUE(shown.ok());
        ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"OnboardingScreen"_s; }));
        ASSERT_TRUE(spinUntil([&] { return focusInside(shown.window(), shown.home()); }));
        shown.key(Qt::Key_Right);
        // Two Rights reach page 2, which holds the folder box.
        shown.key(Qt::Key_Right);
        ASSERT_TRUE(spinUntil([&] { return shown.home()->property("page").toInt() == 2; }));

        click(shown.waitFor(u"folder-box"_s));
        // A non-null open dialog shows the picker was asked to open.
        ASSERT_TRUE(spinUntil([&] { return picker->openDialog() != nullptr; })) << "no folder picker";
        // The picker's buttons are not under the home item, so they are looked for across the
        // window's whole content item and matched by their label.
        const auto pickerButton = [&](const QString &text) -> QQuickItem * {
            return findItemIf(shown.window().contentItem(), [&](QQuickItem *item) {
                return isShown(item) && item->inherits("QQuickAbstractButton")
                    && item->property("text").toString() == text;
            });
        };
        // The Choose button being shown means the picker is up; then everything must stop moving
        // before any click.
        ASSERT_TRUE(spinUntil([&] { return pickerButton(u"Choose"_s) != nullptr; })) << "the picker is not shown";
        ASSERT_TRUE(waitUntilStill(shown.window()));
        if (c.chooses) {
            QQuickItem *row = nullptr;
            // The site row may appear only after the folder is listed, so it is polled for.
            ASSERT_TRUE(spinUntil([&] {
                row = findItemIf(shown.window().contentItem(), [](QQuickItem *item) {
                    return isShown(item) && item->inherits("QQuickAbstractButton")
                        && item->property("fileName").toString() == u"site"_s;
                });
                return row != nullptr;
            }));
            click(row);
        }
        // A case with no button closes the picker with Escape instead.
        if (c.button)
            click(pickerButton(QString::fromLatin1(c.button)));
        else
            shown.key(Qt::Key_Escape);
        ASSERT_TRUE(spinUntil(
            [&] { return picker->openDialog() == nullptr || !picker->openDialog()->property("visible").toBool(); }));
        ASSERT_TRUE(spinUntil([&] { return visiblePopups(shown.window()).isEmpty(); })) << "the picker stayed open";
        // Only the choosing case has a chosen folder to look for on the screen.
        if (c.chooses)
            ASSERT_TRUE(spinUntil([&] { return shows(shown.home(), site); })) << "the chosen folder is not shown";

        // Left to page 1 and Right back to page 2 show that both arrows reach the screen again.
        shown.key(Qt::Key_Left);
        EXPECT_TRUE(spinUntil([&] { return shown.home()->property("page").toInt() == 1; }))
            << "Left did nothing; the keys are with " << focusedClass(shown.window()).toStdString();
        shown.key(Qt::Key_Right);
        EXPECT_TRUE(spinUntil([&] { return shown.home()->property("page").toInt() == 2; })) << "Right did nothing";
        // Restores the working folder saved at the start of the case.
        QDir::setCurrent(workingFolder);
    }
}

TEST(RootFocus, TabThroughTheAgentEditorKeepsTheFocusedFieldInView)
{
    ViewWorld world;
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    // The smaller 900x600 window makes the form taller than its view, so Tab has to scroll it.
    ShownRoot shown(world, {900, 600});
    ASSERT_TRUE(shown.ok());
    QMetaObject::invokeMethod(shown.root(), "openNewAgent", Q_ARG(QVariant, u""_s));
    ASSERT_NE(shown.waitForDialog(), nullptr);
    QQuickItem *scroller = shown.waitForInWindow(u"editor-scroller"_s);
    ASSERT_NE(scroller, nullptr);
    // The name field is clicked so that Tab starts from inside the form.
    click(shown.waitForInWindow(u"field-name"_s));

    // Through every field of the form, to the permission modes' at its foot.
    bool reachedFoot = false;
    // At most 20 Tabs, so a focus chain that never reaches the foot ends the loop instead of
    // running on.
    for (int step = 0; step < 20 && !reachedFoot; ++step) {
        shown.key(Qt::Key_Tab);
        ASSERT_TRUE(waitUntilStill(shown.window()));
        QQuickItem *focused = shown.window().activeFocusItem();
        ASSERT_NE(focused, nullptr);
        // Focus on items outside the scroller, such as the dialog's own buttons, has nothing to
        // scroll and is skipped.
        if (!scroller->isAncestorOf(focused))
            continue;
        // Both rectangles are in scene coordinates, so the field's place is compared with the part
        // of the scroller that shows, however far it has scrolled.
        const QRectF shownPart = scroller->mapRectToScene(QRectF(0, 0, scroller->width(), scroller->height()));
        const QRectF place = focused->mapRectToScene(QRectF(0, 0, focused->width(), focused->height()));
        EXPECT_TRUE(shownPart.contains(place)) << "Tab " << step + 1 << " left the field outside the form's view";
        // Walks up from the focused item, so a control nested inside the planFlags field counts as
        // reaching it.
        for (QQuickItem *up = focused; up; up = up->parentItem())
            reachedFoot = reachedFoot || up->objectName() == u"field-planFlags"_s;
    }
    EXPECT_TRUE(reachedFoot) << "Tab never reached the last field";
}

} // namespace
