/*
 * Loads the KitGallery.qml page into a ViewWorld, takes its screenshots with the labels the page
 * should show, and requires exactly four image files, one per theme and size pairing that the test
 * name covers.
 */
#include "view_world.h"

#include <gtest/gtest.h>

using namespace view_testing;

TEST(KitGalleryTest, EveryControlDrawsInBothThemesAndSizes)
{
    ViewWorld world;
    const QStringList written = takeScreenshots(world,
        {.family = QStringLiteral("kit"),
            .name = QStringLiteral("gallery"),
            .qml = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/KitGallery.qml")),
            .expectedTexts = {QStringLiteral("Filled"), QStringLiteral("Outlined"), QStringLiteral("Delete"),
                QStringLiteral("Project name"), QStringLiteral("per month"), QStringLiteral("Enter a number."),
                QStringLiteral("System"), QStringLiteral("A longer choice"), QStringLiteral("Copy path"),
                QStringLiteral("npm install -g some-agent-cli")}});
    EXPECT_EQ(written.size(), 4);
}
