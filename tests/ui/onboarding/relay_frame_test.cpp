/*
 * Tests the relay animation's frame function and its QML illustration. relayEase and relayFrameAt
 * are checked by value: the eased curve, the times at which limited and handedOver switch, and,
 * for a width of 600, the pill positions, head, segment ends, caption opacities and pill activity.
 * RelayPage.qml from the test QML folder is then shown at set progress values, for screenshots and
 * for comparing the colours of the pill names.
 */
#include "ui/onboarding/relay_frame.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include <QColor>
#include <QQuickItem>

#include <algorithm>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;

TEST(RelayEaseTest, FollowsTheStandardEaseInOutCurve)
{
    EXPECT_DOUBLE_EQ(relayEase(0), 0);
    EXPECT_DOUBLE_EQ(relayEase(1), 1);
    // The middle is checked with a tolerance, unlike the two ends.
    EXPECT_NEAR(relayEase(0.5), 0.5, 1e-9);
    // Slow at both ends, symmetric about the middle.
    EXPECT_LT(relayEase(0.1), 0.1);
    EXPECT_GT(relayEase(0.9), 0.9);
    // Symmetry means ease(t) + ease(1 - t) is 1; 0.25 and 0.75 are one such pair.
    EXPECT_NEAR(relayEase(0.25) + relayEase(0.75), 1, 1e-9);
    // Input outside 0 to 1 is clamped to the ends.
    EXPECT_DOUBLE_EQ(relayEase(-1), 0);
    EXPECT_DOUBLE_EQ(relayEase(2), 1);
}

TEST(RelayFrameTest, ThresholdsFallWhereTheCurvePassesThem)
{
    // The limit shows about 1147 ms into the 2600 ms run, the handover about 1484 ms in.
    const auto at = [](double ms) {
        // Milliseconds become progress over RelayModel::runMs; for example, 1147 ms is about 0.44
        // of 2600.
        return relayFrameAt(ms / RelayModel::runMs, 600);
    };
    // Each pair straddles its threshold by a few milliseconds, so a shift of the curve either way
    // fails one side of the pair.
    EXPECT_FALSE(at(1140).limited);
    EXPECT_TRUE(at(1155).limited);
    EXPECT_FALSE(at(1478).handedOver);
    EXPECT_TRUE(at(1490).handedOver);
    // The head reaches the second pill about 1698 ms in, then stays.
    EXPECT_LT(at(1690).head, 300);
    // Once arrived, the head stays exactly at the second pill's x, 300.
    EXPECT_DOUBLE_EQ(at(1710).head, 300);
    EXPECT_DOUBLE_EQ(at(2600).head, 300);
}

TEST(RelayFrameTest, FramesAtChosenProgress)
{
    struct Case {
        const char *name;
        double progress;
        bool limited, handedOver, secondSegment;
        double head, firstEnd, limitCaption, handoverCaption;
    };
    // Width 600: pills at 108, 300 and 492; the track starts at 18.
    const double limitMs = 1147.3, handoverMs = 1484.2;
    const Case cases[] = {
        {"start", 0, false, false, false, 18, 18, 0, 0},
        {"end", 1, true, true, true, 300, 108, 1, 1},
        // Half-way through each caption's 250 ms fade.
        {"limit fading", (limitMs + 125) / 2600, true, false, true, -1, 108, 0.5, 0},
        {"handover fading", (handoverMs + 125) / 2600, true, true, true, -1, 108, 1, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RelayFrame frame = relayFrameAt(c.progress, 600);
        // The pill positions do not depend on progress, so every case checks the same three.
        EXPECT_DOUBLE_EQ(frame.x0, 108);
        EXPECT_DOUBLE_EQ(frame.x1, 300);
        EXPECT_DOUBLE_EQ(frame.x2, 492);
        EXPECT_EQ(frame.limited, c.limited);
        EXPECT_EQ(frame.handedOver, c.handedOver);
        EXPECT_EQ(frame.secondSegment, c.secondSegment);
        // The head takes the second colour exactly when the second segment exists.
        EXPECT_EQ(frame.headInSecondColour, c.secondSegment);
        if (c.head >= 0)
            EXPECT_DOUBLE_EQ(frame.head, c.head);
        EXPECT_DOUBLE_EQ(frame.firstEnd, c.firstEnd);
        EXPECT_NEAR(frame.limitCaptionOpacity, c.limitCaption, 0.01);
        EXPECT_NEAR(frame.handoverCaptionOpacity, c.handoverCaption, 0.01);
        // The first pill's activity is the complement of the limit caption's opacity, and the
        // second's equals the handover caption's: at limit fading, first is 0.5 and second 0.
        EXPECT_NEAR(frame.firstActive, 1 - c.limitCaption, 0.01);
        EXPECT_NEAR(frame.secondActive, c.handoverCaption, 0.01);
    }
}

TEST(RelayFrameTest, BeforeTheHeadPassesTheFirstPillItKeepsTheFirstColour)
{
    // 0.2 of the run is 520 ms, before the limit, with the head between the track start at 18 and
    // the first pill at 108.
    const RelayFrame frame = relayFrameAt(0.2, 600);
    EXPECT_GT(frame.head, 18);
    EXPECT_LT(frame.head, 108);
    // Until the head passes the first pill, the first segment ends at the head itself.
    EXPECT_DOUBLE_EQ(frame.firstEnd, frame.head);
    EXPECT_FALSE(frame.secondSegment);
    EXPECT_FALSE(frame.headInSecondColour);
}

TEST(RelayIllustrationTest, FirstMiddleAndLastFrames)
{
    ViewWorld world;
    const struct {
        const char *name;
        double progress;
        QStringList texts;
    } frames[] = {
        {"first", 0, {QStringLiteral("Fix the failing login test"), QStringLiteral("Claude Code")}},
        {"middle", 0.5, {QStringLiteral("Limit reached"), QStringLiteral("Codex CLI")}},
        {"last", 1, {QStringLiteral("Continues the task"), QStringLiteral("Gemini CLI")}},
    };
    for (const auto &frame : frames) {
        SCOPED_TRACE(frame.name);
        // One world serves all three frames; each writes screenshots named relay- followed by the
        // frame's name.
        takeScreenshots(world,
            {.family = QStringLiteral("onboarding"),
                .name = QStringLiteral("relay-") + QLatin1String(frame.name),
                .qml = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/RelayPage.qml")),
                .properties = {{QStringLiteral("progress"), frame.progress}},
                .expectedTexts = frame.texts});
    }
}

TEST(RelayIllustrationTest, APillsNameFadesWithItsOutline)
{
    ViewWorld world;
    // Half-way through the first pill's fade to waiting.
    const double halfFaded = (1147.3 + 125) / RelayModel::runMs;
    ShownView shown(world, QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/RelayPage.qml")),
        {{QStringLiteral("progress"), halfFaded}});
    ASSERT_TRUE(shown.ok());
    shown.settle();
    const auto nameColour = [&](const QString &name) {
        // Matches on both object name and text, so each pill's own name item is found; a default,
        // invalid QColor means none matched, which the ASSERT below reports.
        QQuickItem *text = findItemIf(shown.root(), [&](QQuickItem *item) {
            return item->objectName() == QLatin1String("pill-name") && item->property("text").toString() == name;
        });
        return text ? text->property("color").value<QColor>() : QColor();
    };
    // The second pill is never dimmed, the third always: the first one's name is between them.
    const QColor full = nameColour(QStringLiteral("Codex CLI"));
    const QColor faint = nameColour(QStringLiteral("Gemini CLI"));
    const QColor fading = nameColour(QStringLiteral("Claude Code"));
    ASSERT_TRUE(full.isValid() && faint.isValid() && fading.isValid());
    ASSERT_NE(full, faint);
    EXPECT_NE(fading, full);
    EXPECT_NE(fading, faint);
    // An inclusive range with 1e-6 of slack, in which a and b can come in either order, since
    // faint may be lighter or darker than full.
    const auto between = [](double value, double a, double b) {
        return value >= std::min(a, b) - 1e-6 && value <= std::max(a, b) + 1e-6;
    };
    // Every channel of the fading name lies between full and faint, as a blend of the two would.
    EXPECT_TRUE(between(fading.redF(), full.redF(), faint.redF()));
    EXPECT_TRUE(between(fading.greenF(), full.greenF(), faint.greenF()));
    EXPECT_TRUE(between(fading.blueF(), full.blueF(), faint.blueF()));
}
