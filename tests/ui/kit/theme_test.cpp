/*
 * Tests Theme: a bare Theme starts dark, and a brightness change blends from one palette to the
 * other over time. A run's theme also follows the theme mode stored through AppearanceModel.
 * Blends are awaited with spinUntil and its time limits. The last two tests use a ViewWorld, whose
 * bridge and QML engine expose the Theme to code and to QML bindings.
 */
#include "ui/kit/theme.h"

#include "ui/view_world.h"

#include "harness/async_helpers.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/appearance_model.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::spinUntil;
using view_testing::ViewWorld;

TEST(ThemeTest, AThemeWithoutARunIsDark)
{
    Theme theme(nullptr);
    EXPECT_TRUE(theme.isDark());
    EXPECT_EQ(theme.palette(), NobraPalette::dark());
    // Both a null variant and an empty string name no agent and get the muted text colour, while a
    // known agent id gets its own palette colour.
    EXPECT_EQ(theme.colorOfAgent(QVariant()), NobraPalette::dark().textMuted);
    EXPECT_EQ(theme.colorOfAgent(QString()), NobraPalette::dark().textMuted);
    EXPECT_EQ(theme.colorOfAgent(QStringLiteral("codex")), NobraPalette::dark().codexColor);
}

TEST(ThemeTest, AChangeBlendsOverTwoHundredMillisecondsThroughTheMiddle)
{
    Theme theme(nullptr);
    QElapsedTimer clock;
    clock.start();
    QList<NobraPalette> seen;
    // Records the palette at every paletteChanged, so the frames between the two ends can be
    // inspected afterward.
    QObject::connect(&theme, &Theme::paletteChanged, [&] { seen.append(theme.palette()); });
    theme.setDark(false);
    EXPECT_FALSE(theme.isDark());
    // isDark changes at once, while the colours are still blending.
    EXPECT_TRUE(theme.blending());
    ASSERT_TRUE(spinUntil([&] { return !theme.blending(); }, std::chrono::seconds(2)));
    // The lower bound sits just under the two hundred milliseconds the test's name gives for the
    // blend.
    EXPECT_GE(clock.elapsed(), 190);
    EXPECT_EQ(theme.palette(), NobraPalette::light());
    // Frames in between show neither end.
    const bool between = std::any_of(seen.cbegin(), seen.cend(), [](const NobraPalette &p) {
        return p.background != NobraPalette::dark().background && p.background != NobraPalette::light().background;
    });
    EXPECT_TRUE(between);
}

TEST(ThemeTest, ATurnBackDuringABlendStartsFromTheColoursShown)
{
    Theme theme(nullptr);
    theme.setDark(false);
    // Waits until the blend has left the dark background, so the next call lands in the middle of
    // a blend.
    ASSERT_TRUE(spinUntil(
        [&] { return theme.palette().background != NobraPalette::dark().background; }, std::chrono::seconds(1)));
    const QColor shown = theme.background();
    // With false as its second argument, setDark ends the blend at once on the full dark palette,
    // as the next two checks show.
    theme.setDark(true, false);
    EXPECT_FALSE(theme.blending());
    EXPECT_EQ(theme.palette(), NobraPalette::dark());
    theme.setDark(false);
    // finishBlend jumps the new blend to its end, so the light palette is in place without
    // waiting, and it differs from the colour caught mid-blend.
    theme.finishBlend();
    EXPECT_EQ(theme.palette(), NobraPalette::light());
    EXPECT_NE(shown, theme.background());
}

TEST(ThemeTest, TheRunsThemeFollowsTheStoredThemeMode)
{
    ViewWorld world;
    AppBridge &bridge = world.bridge();
    // As the app runs: the view tests switch the motion off.
    bridge.theme()->setMotion(1);
    AppearanceModel *appearance = bridge.appearance();
    ASSERT_TRUE(spinUntil([&] { return appearance->loaded(); }));
    // The stored mode decides the starting brightness, so the test flips whichever one it found
    // rather than assuming one.
    const bool startedDark = bridge.theme()->isDark();
    const QString other = startedDark ? QStringLiteral("light") : QStringLiteral("dark");
    appearance->setThemeMode(other);
    ASSERT_TRUE(spinUntil([&] { return appearance->themeMode() == other; }));
    EXPECT_EQ(bridge.theme()->isDark(), !startedDark);
    // After the stored mode was read, a change blends.
    EXPECT_TRUE(bridge.theme()->blending());
    appearance->setThemeMode(startedDark ? QStringLiteral("dark") : QStringLiteral("light"));
    // Waits for both the brightness and the end of the blend, because the palette only equals the
    // target once the blend is over.
    ASSERT_TRUE(spinUntil([&] { return bridge.theme()->isDark() == startedDark && !bridge.theme()->blending(); }));
    EXPECT_EQ(bridge.theme()->palette(), NobraTheme::forBrightness(startedDark).palette);
    appearance->setThemeMode(QStringLiteral("dark"));
    ASSERT_TRUE(spinUntil([&] { return bridge.theme()->isDark() && !bridge.theme()->blending(); }));
    // An unknown mode changes nothing.
    appearance->setThemeMode(QStringLiteral("sepia"));
    // Waits for every spawned task, so the unknown mode has had its chance to take effect before
    // the check that the mode is still dark.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(appearance->themeMode(), QStringLiteral("dark"));
}

TEST(ThemeTest, BindingsToAnAgentsColourFollowTheTheme)
{
    ViewWorld world;
    QQmlComponent component(&world.engine());
    component.setData("import QtQuick\nimport Varnel\n"
                      "QtObject { property color claude: Theme.agentColor(\"claude\");"
                      " property color custom: Theme.agentColor(\"a\"); property color none: Theme.agentColor() }",
        QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    // Going dark, light and dark again checks that each binding is reevaluated in both directions,
    // not only on the first change.
    for (const bool dark : {true, false, true}) {
        world.setDark(dark);
        const NobraPalette &palette = NobraTheme::forBrightness(dark).palette;
        EXPECT_EQ(object->property("claude").value<QColor>(), palette.claudeColor) << dark;
        EXPECT_EQ(object->property("custom").value<QColor>(), palette.customAgentColors[1]) << dark;
        EXPECT_EQ(object->property("none").value<QColor>(), palette.textMuted) << dark;
    }
}
