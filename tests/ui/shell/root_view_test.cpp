// The root view over a real scope: the screen for each stage of onboarding, and the apology in
// place of a view that fails to build.

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "app/appearance_controller.h"
#include "app/data_providers.h"
#include "data/app_database.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "harness/async_helpers.h"
#include "harness/database_hold.h"
#include "ui/picture_checks.h"

#include <QDir>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;

const QUrl rootView(QStringLiteral("qrc:/qt/qml/Varnel/Main.qml"));

// Stores the stage and has the appearance read it again, as at the next start.
void storeStage(ViewWorld &world, std::optional<bool> onboardingDone, bool consent)
{
    auto settings = world.scope().read(settingsRepositoryProvider);
    if (onboardingDone)
        runTask(settings->setString(QString::fromUtf16(settings_keys::onboardingDone),
            *onboardingDone ? QStringLiteral("true") : QStringLiteral("false")));
    world.scope().invalidate(appearanceProvider);
    ASSERT_TRUE(spinUntil([&] { return world.scope().read(appearanceProvider)->onboardingKnown(); }));
    // Consent is stored with its current version, as finishing onboarding stores it.
    if (consent)
        runTask(world.scope().read(appearanceProvider)->finishOnboarding());
}

QString homeScreen(QQuickItem *root)
{
    auto *home = root->findChild<QQuickItem *>(QStringLiteral("home"));
    if (!home)
        return QStringLiteral("<no home>");
    auto *item = home->property("item").value<QQuickItem *>();
    return item ? QString::fromUtf8(item->metaObject()->className()).section(QLatin1Char('_'), 0, 0)
                : QStringLiteral("<empty>");
}

TEST(RootView, EachStageHasItsScreen)
{
    struct Case {
        const char *name;
        std::optional<bool> onboardingDone;
        bool consent;
        const char *screen;
        QStringList expectedTexts;
    };
    const Case cases[] = {
        {"welcome", false, false, "OnboardingScreen", {}},
        {"project-page", true, false, "OnboardingScreen", {}},
        {"workspace", true, true, "ChatScreen", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        storeStage(world, c.onboardingDone, c.consent);
        const QStringList written = takeScreenshots(world,
            {.family = QStringLiteral("root"),
                .name = QString::fromLatin1(c.name),
                .qml = rootView,
                .expectedTexts = c.expectedTexts,
                .prepare = [&](QQuickItem *root) {
                    EXPECT_EQ(homeScreen(root).toStdString(), c.screen);
                }});
        EXPECT_EQ(written.size(), 4);
    }
}

TEST(RootView, NothingIsShownWhileTheSettingsAreRead)
{
    ViewWorld world;
    // The database is busy with a job of the test's until the pictures are taken, so the
    // appearance cannot have been read by then.
    testing_support::DatabaseHold busy(*world.scope().read(databaseProvider));
    world.scope().invalidate(appearanceProvider);
    QmlWarnings warnings(world.engine());
    QQuickWindow window;
    auto root = world.create(rootView);
    auto *item = qobject_cast<QQuickItem *>(root.get());
    ASSERT_NE(item, nullptr);
    item->setParentItem(window.contentItem());
    window.show();
    const QString folder = QStringLiteral(VARNEL_BUILD_DIR "/screenshots/root");
    QDir().mkpath(folder);
    for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
        window.resize(size);
        item->setSize(size);
        // Everything the view does without the stored appearance has been done and laid out.
        ASSERT_TRUE(testing_support::letQueuedCallsRun());
        ASSERT_TRUE(waitUntilStill(window));
        EXPECT_EQ(homeScreen(item).toStdString(), "<empty>");
        const QImage image = window.grabWindow();
        EXPECT_TRUE(
            image.save(QStringLiteral("%1/loading-%2x%3.png").arg(folder).arg(size.width()).arg(size.height())));
        EXPECT_TRUE(isBlank(image)) << "the loading screen shows only the window's colour";
    }
    busy.release();
    // Then the stored stage (none: a first start) brings the welcome page.
    ASSERT_TRUE(spinUntil([&] { return homeScreen(item) == QStringLiteral("OnboardingScreen"); }));
    EXPECT_EQ(warnings.take(), QStringList());
    item->setParentItem(nullptr);
}

TEST(RootView, AViewThatFailsToBuildShowsAnApologyInItsPlace)
{
    ViewWorld world;
    QmlWarnings warnings(world.engine());
    auto root = world.create(QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/SafeLoaderPage.qml")));
    auto *item = qobject_cast<QQuickItem *>(root.get());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(spinUntil([&] { return root->property("failed").toBool(); }));
    EXPECT_TRUE(visibleTexts(item).contains(
        QStringLiteral("Something went wrong displaying this part. Try reopening the chat.")));
    // The neighbour of the failed view still works.
    EXPECT_TRUE(visibleTexts(item).contains(QStringLiteral("still here")));
    EXPECT_FALSE(warnings.take().isEmpty()) << "the failure is still reported";
}

} // namespace
