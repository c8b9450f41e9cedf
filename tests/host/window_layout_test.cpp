// Logical to physical pixels: the window's place and its minimum size at several densities.

#include "window_layout.h"

#include <gtest/gtest.h>

using namespace varnel::host;

TEST(WindowLayout, MainWindowAtSeveralDensities)
{
    struct Case {
        unsigned dpi;
        PhysicalRect frame;
        PhysicalPoint minimum;
    };
    const Case cases[] = {
        {96, {80, 60, 1280, 820}, {900, 600}},
        {120, {100, 75, 1600, 1025}, {1125, 750}},
        {144, {120, 90, 1920, 1230}, {1350, 900}},
        {168, {140, 105, 2240, 1435}, {1575, 1050}},
        {192, {160, 120, 2560, 1640}, {1800, 1200}},
        // Fractions are cut, not rounded: 1280 x 110/96 is 1466.67.
        {110, {91, 68, 1466, 939}, {1031, 687}},
        {72, {60, 45, 960, 615}, {675, 450}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(scaledWindowRect(kWindowX, kWindowY, kWindowWidth, kWindowHeight, c.dpi), c.frame);
        EXPECT_EQ(minimumTrackSize(c.dpi), c.minimum);
    }
}

TEST(WindowLayout, OriginLeftOfThePrimaryMonitorIsCutTowardsZero)
{
    EXPECT_EQ(scaledWindowRect(-81, -3, 10, 10, 120), (PhysicalRect {-101, -3, 12, 12}));
}
