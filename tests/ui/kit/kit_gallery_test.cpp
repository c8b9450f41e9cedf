/*
 * Renders the kit's gallery page and its overlay page through takeScreenshots, giving each run a
 * family and name, the QML page, the texts that must show and a prepare callback that puts the
 * root into the state to capture. The gallery run checks how many entries come back; the overlay
 * runs use one page twice, with its "show" property choosing the menu or the dialog.
 */
#include "ui/view_items.h"

#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace view_testing;

TEST(KitGalleryTest, EveryControlDrawsInBothThemesAndSizes)
{
    ViewWorld world;
    // The test expects exactly four entries back from this one call; a change in how many pictures
    // takeScreenshots writes per page shows up here.
    const QStringList written = takeScreenshots(world,
        {.family = QStringLiteral("kit"),
            .name = QStringLiteral("gallery"),
            .qml = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/KitGallery.qml")),
            .expectedTexts = {QStringLiteral("Filled"), QStringLiteral("Outlined"), QStringLiteral("Delete"),
                QStringLiteral("Project name"), QStringLiteral("per month"), QStringLiteral("Enter a number."),
                QStringLiteral("System"), QStringLiteral("A longer choice"), QStringLiteral("Copy path"),
                QStringLiteral("npm install -g some-agent-cli")},
            .prepare = [](QQuickItem *root) {
                // The page must give these items these objectNames; findChild searches every
                // descendant of the root.
                auto *field = root->findChild<QQuickItem *>(QStringLiteral("focusedField"));
                auto *button = root->findChild<QQuickItem *>(QStringLiteral("hoveredButton"));
                // An ASSERT inside this void lambda returns from the lambda only, so a missing
                // item ends prepare early and the failure is recorded, but the test body goes on.
                ASSERT_TRUE(field && button);
                // Focus and hover are set before capture so the focused field and the hovered
                // button show their states in the picture.
                field->forceActiveFocus();
                hover(button, {20, 10});
            }});
    EXPECT_EQ(written.size(), 4);
}

TEST(KitGalleryTest, MenusToastsTooltipsAndDialogsFloatAboveThePage)
{
    ViewWorld world;
    const QUrl overlays = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/KitOverlays.qml"));
    takeScreenshots(world,
        {.family = QStringLiteral("kit"),
            .name = QStringLiteral("menu"),
            .qml = overlays,
            .properties = {{QStringLiteral("show"), QStringLiteral("menu")}},
            .expectedTexts = {QStringLiteral("Copy path"), QStringLiteral("Delete chat"),
                QStringLiteral("Copied: some-cli login"), QStringLiteral("Refresh status")},
            .prepare = [](QQuickItem *root) {
                // Invoked by name through the meta-object system, so the page must declare
                // openAll; it runs before the hover so the refresh button is hovered with
                // everything already open.
                QMetaObject::invokeMethod(root, "openAll");
                auto *refresh = root->findChild<QQuickItem *>(QStringLiteral("refreshButton"));
                ASSERT_TRUE(refresh);
                hover(refresh, {16, 16});
            }});
    // Unlike the gallery run, the returned list is not checked for either overlay run.
    takeScreenshots(world,
        {.family = QStringLiteral("kit"),
            .name = QStringLiteral("dialog"),
            .qml = overlays,
            .properties = {{QStringLiteral("show"), QStringLiteral("dialog")}},
            .expectedTexts = {QStringLiteral("Delete this chat?"), QStringLiteral("cannot be undone"),
                QStringLiteral("Cancel"), QStringLiteral("Delete")},
            .prepare = [](QQuickItem *root) {
                QMetaObject::invokeMethod(root, "openAll");
            }});
}
