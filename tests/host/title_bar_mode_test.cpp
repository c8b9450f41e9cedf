// Which title bar the user's "AppsUseLightTheme" asks for.

#include "win32/title_bar_mode.h"

#include <gtest/gtest.h>

using varnel::host::TitleBarMode;
using varnel::host::titleBarModeFor;

// Values 1, 2 and 0xFFFFFFFF all expect light, so any nonzero value gives light, not only 1; an
// empty optional stands for a missing value, and the trace then reads "missing".
TEST(TitleBarMode, OnlyZeroIsDarkAndAMissingValueKeepsTheSystemDefault)
{
    struct Case {
        std::optional<std::uint32_t> value;
        TitleBarMode mode;
    };
    const Case cases[] = {
        {0u, TitleBarMode::dark},
        {1u, TitleBarMode::light},
        {2u, TitleBarMode::light},
        {0xFFFFFFFFu, TitleBarMode::light},
        {std::nullopt, TitleBarMode::systemDefault},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? std::to_string(*c.value) : "missing");
        EXPECT_EQ(titleBarModeFor(c.value), c.mode);
    }
}
