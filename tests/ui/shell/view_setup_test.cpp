/*
 * Checks what a view world sets up before any QML runs. It checks that the body typeface is
 * installed with a face for each of the weights 400, 500, 600 and 700, and that the icon family is
 * registered when its font file is on the machine. It also checks that the typeface's licence text
 * is among the bridge's notices, that the monospace style resolves to a fixed-pitch face, and that
 * QML importing the Varnel module sees App, Theme and Toasts as the objects the bridge holds. The
 * monospace check builds no world.
 */
#include "ui/shell/view_setup.h"

#include "ui/view_world.h"

#include "ui/kit/nobra_theme.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/toast_queue.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QQmlComponent>

#include <gtest/gtest.h>

using namespace varnel;

// QFontInfo reports the face the font actually matched, so a weight with no registered face shows
// up as a different reported weight and fails the second expectation.
TEST(ViewSetupTest, TheTypefaceIsRegisteredInEveryWeightTheThemeUses)
{
    view_testing::ViewWorld world;
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Google Sans Flex")));
    for (const int weight : {400, 500, 600, 700}) {
        // The body-medium text font is given each weight in turn through weighted(), and the
        // matched face of the result is what gets checked.
        const QFont font = Theme(nullptr).weighted(NobraTheme::textFont(TextRole::bodyMedium), weight);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), QStringLiteral("Google Sans Flex")) << weight;
        EXPECT_EQ(info.weight(), weight) << "no face of weight " << weight;
    }
    // The icon family is checked only where the system icon font file exists, so a machine without
    // that file skips this expectation instead of failing it.
    if (QFile::exists(
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")))
        EXPECT_TRUE(QFontDatabase::families().contains(Theme::iconFamily()));
}

TEST(ViewSetupTest, TheTypefacesLicenceIsAmongTheNotices)
{
    view_testing::ViewWorld world;
    EXPECT_TRUE(world.bridge().noticePackages().contains(QStringLiteral("Google Sans Flex")));
    const QString text = world.bridge().noticeText(QStringLiteral("Google Sans Flex"));
    // Only the first 200 characters go into the failure message, enough to see which text came
    // back.
    EXPECT_TRUE(text.contains(QStringLiteral("SIL Open Font License"))) << text.left(200).toStdString();
    // A name that is not among the packages gets empty text, not some fallback notice.
    EXPECT_TRUE(world.bridge().noticeText(QStringLiteral("nothing of ours")).isEmpty());
}

TEST(ViewSetupTest, TheMonospaceChainEndsInAFaceThisMachineHas)
{
    // No world is built, so the fonts the process already has decide the match; fixedPitch on the
    // matched face shows the chain ends in a monospace face.
    const QFontInfo info(NobraTheme::monoStyle(12).font);
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
}

TEST(ViewSetupTest, QmlSeesTheRunsSingletons)
{
    view_testing::ViewWorld world;
    QQmlComponent component(&world.engine());
    // The component is compiled from inline source with an empty URL, so App, Theme and Toasts can
    // only come from the Varnel module's singletons on the world's engine.
    component.setData("import QtQuick\nimport Varnel\n"
                      "QtObject { property var app: App; property var theme: Theme; property var toasts: Toasts }",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    // Comparing pointers proves the singletons are the bridge's own objects, not new instances
    // made for QML.
    EXPECT_EQ(object->property("app").value<QObject *>(), &world.bridge());
    EXPECT_EQ(object->property("theme").value<QObject *>(), world.bridge().theme());
    EXPECT_EQ(object->property("toasts").value<QObject *>(), world.bridge().toasts());
}
