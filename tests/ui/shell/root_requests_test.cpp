// The root view in a window over a real scope, answering what its screens ask for: the settings
// page over the workspace, the agent editor, the connection dialog and the skills dialog; closing
// each returns to where the user was, "Show again" closes them all, and toasts float above them.

#include "ui/shown_root.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include "app/appearance_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "harness/async_helpers.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/appearance_model.h"
#include "ui/shell/toast_queue.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

TEST(RootRequests, EachRequestOpensItsDialogAndClosingReturns)
{
    struct Case {
        const char *name;
        bool fromSettings;
        std::function<void(ShownRoot &)> ask;
        const char *dialog;
        const char *property;
        // Empty: the chat's project folder.
        std::optional<QString> value;
    };
    const Case cases[] = {
        {"settings: add agent", true, [](ShownRoot &s) { s.click(u"add-agent"_s); }, "AgentEditorDialog", "agentId",
            u""_s},
        {"settings: edit a row", true,
            [](ShownRoot &s) { click(findItem(s.waitFor(u"agent-row-fake"_s), u"agent-edit"_s)); }, "AgentEditorDialog",
            "agentId", fakeAgentId},
        {"settings: a row's API key", true,
            [](ShownRoot &s) { click(findItem(s.waitFor(u"agent-row-fake"_s), u"agent-api-key"_s)); },
            "AgentConnectDialog", "agentId", fakeAgentId},
        {"settings: manage skills", true, [](ShownRoot &s) { s.click(u"manage-skills"_s); }, "SkillsDialog",
            "projectDir", u""_s},
        {"chat: /skills", false, [](ShownRoot &s) { send(s, u"/skills"_s); }, "SkillsDialog", "projectDir",
            std::nullopt},
        {"status panel: a program found", false,
            [](ShownRoot &s) { QMetaObject::invokeMethod(s.home(), "addAgentRequested", Q_ARG(QString, u"aider"_s)); },
            "AgentEditorDialog", "detectedExecutable", u"aider"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        finishOnboarding(world);
        const QString folder = openProject(world, u"shop"_s);
        ShownRoot shown(world);
        ASSERT_TRUE(shown.ok());
        ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"ChatScreen"_s; }));
        if (c.fromSettings) {
            ASSERT_TRUE(shown.openSettings());
            EXPECT_TRUE(shown.settings()->isVisible());
        }

        c.ask(shown);
        QObject *dialog = shown.waitForDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(typeName(dialog).toStdString(), c.dialog);
        EXPECT_EQ(dialog->property(c.property).toString(), c.value.value_or(folder));

        // Escape closes it, and the page under it is still there.
        shown.key(Qt::Key_Escape);
        EXPECT_TRUE(spinUntil([&] { return shown.dialogs().isEmpty(); }));
        EXPECT_EQ(shown.settings() != nullptr, c.fromSettings);
        EXPECT_EQ(typeName(shown.home()), u"ChatScreen"_s);
    }
}

TEST(RootRequests, SettingsBackReturnsToTheChat)
{
    ViewWorld world;
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(shown.openSettings());
    shown.click(u"settings-back"_s);
    ASSERT_TRUE(spinUntil([&] { return shown.settings() == nullptr; }));

    // Escape closes it too, and the chat screen was never rebuilt behind it.
    QQuickItem *chatScreen = shown.home();
    ASSERT_TRUE(shown.openSettings());
    shown.key(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown.settings() == nullptr; }));
    EXPECT_EQ(shown.home(), chatScreen);
}

TEST(RootRequests, ShowAgainClosesEveryPageAndDialogAndOpensTheWelcomePage)
{
    ViewWorld world;
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(shown.openSettings());
    shown.click(u"manage-skills"_s);
    QObject *skills = shown.waitForDialog();
    ASSERT_NE(skills, nullptr);
    // The dialogs are modal over the page, so its buttons are pressed as a program would.
    QMetaObject::invokeMethod(findItem(shown.settings(), u"open-licences"_s), "clicked");
    ASSERT_TRUE(spinUntil([&] { return findItem(shown.settings(), u"licences-page"_s)->isVisible(); }));
    // A dialog the skills dialog opened over itself goes with it.
    QMetaObject::invokeMethod(skills, "openEditor", Q_ARG(QVariant, QVariantMap {}), Q_ARG(QVariant, u""_s));
    QPointer<QObject> editor;
    ASSERT_TRUE(spinUntil([&] {
        editor = skills->property("editor").value<QObject *>();
        return editor && editor->property("opened").toBool();
    }));

    QQuickItem *showAgain = findItem(shown.settings(), u"show-again"_s);
    ASSERT_NE(showAgain, nullptr);
    QMetaObject::invokeMethod(showAgain, "clicked");

    EXPECT_TRUE(spinUntil([&] { return shown.dialogs().isEmpty(); }));
    EXPECT_TRUE(spinUntil([&] { return !editor || !editor->property("visible").toBool(); }));
    EXPECT_TRUE(spinUntil([&] { return shown.settings() == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"OnboardingScreen"_s; }));
    EXPECT_EQ(shown.home()->property("page").toInt(), 0);
    EXPECT_FALSE(world.scope().read(appearanceProvider)->onboardingDone());
}

TEST(RootRequests, AnOnboardingCardsConnectButtonOpensThatAgentsConnectionDialog)
{
    ViewWorld world;
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"OnboardingScreen"_s; }));
    ASSERT_TRUE(spinUntil([&] { return shown.window().activeFocusItem() != nullptr; }));
    shown.key(Qt::Key_Right);
    shown.click(u"connect-codex"_s);
    QObject *dialog = shown.waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(typeName(dialog), u"AgentConnectDialog"_s);
    EXPECT_EQ(dialog->property("agentId").toString(), u"codex"_s);

    shown.key(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return shown.dialogs().isEmpty(); }));
    // Still on the agents page, and its keys still work.
    EXPECT_EQ(shown.home()->property("page").toInt(), 1);
}

TEST(RootRequests, AToastShowsAboveAnOpenDialog)
{
    ViewWorld world;
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    QMetaObject::invokeMethod(shown.home(), "skillsRequested", Q_ARG(QString, u""_s));
    QObject *dialog = shown.waitForDialog();
    ASSERT_NE(dialog, nullptr);
    world.bridge().toasts()->show(u"Saved"_s);

    // Both live on the window's overlay; the toast's layer is stacked over the dialog's.
    QQuickItem *toast = shown.root()->findChild<QQuickItem *>(u"toast"_s);
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(spinUntil([&] { return toast->isVisible(); }));
    QQuickItem *toastLayer = toast->parentItem();
    QQuickItem *overlay = toastLayer->parentItem();
    QQuickItem *popupItem = dialog->property("contentItem").value<QQuickItem *>();
    while (popupItem && popupItem->parentItem() != overlay)
        popupItem = popupItem->parentItem();
    ASSERT_NE(popupItem, nullptr) << "the dialog and the toast are not on one layer";
    EXPECT_GT(toastLayer->z(), popupItem->z());
}

// Pictures of the workspace, the settings page over it and each dialog the root view opens. The
// blank page shown while the settings are read has none: it is one colour by design (see
// RootView.NothingIsShownWhileTheSettingsAreRead).
TEST(RootRequests, Shots)
{
    struct Case {
        const char *name;
        bool workspace;
        bool settings;
        // The root view's function and its argument; none: no dialog.
        const char *open;
        QString argument;
        QStringList texts;
    };
    const Case cases[] = {
        {"chat", true, false, nullptr, {}, {u"shop"_s, u"New chat"_s}},
        {"settings", true, true, nullptr, {}, {u"Settings"_s, u"Show again"_s}},
        {"settings-add-agent", true, true, "openNewAgent", u""_s, {u"Add agent"_s}},
        {"settings-edit-agent", true, true, "openAgent", fakeAgentId, {u"Edit Fake Agent"_s}},
        {"settings-api-key", true, true, "openConnect", u"codex"_s, {u"Paste your API key"_s}},
        {"settings-skills", true, true, "openSkills", u""_s, {u"Skills"_s}},
        {"chat-skills", true, false, "openSkills", u"<folder>"_s, {u"Skills"_s}},
        {"chat-found-program", true, false, "openNewAgent", u"aider"_s, {u"Add agent"_s}},
        {"onboarding-connect", false, false, "openConnect", u"codex"_s, {u"Paste your API key"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        QString folder;
        if (c.workspace) {
            finishOnboarding(world);
            folder = openProject(world, u"shop"_s);
        }
        const QString argument = c.argument == u"<folder>"_s ? folder : c.argument;
        takeScreenshots(world,
            {.family = u"root"_s,
                .name = QString::fromLatin1(c.name),
                .qml = mainView,
                .expectedTexts = c.texts,
                .prepare = [&](QQuickItem *root) {
                    const QString screen = c.workspace ? u"ChatScreen"_s : u"OnboardingScreen"_s;
                    ASSERT_TRUE(
                        spinUntil([&] { return typeName(root->property("homeItem").value<QObject *>()) == screen; }));
                    if (c.settings && !root->property("settingsItem").value<QObject *>())
                        QMetaObject::invokeMethod(root, "openSettings");
                    if (c.open && root->property("dialogs").toList().isEmpty())
                        QMetaObject::invokeMethod(root, c.open, Q_ARG(QVariant, argument));
                }});
    }
}

} // namespace
