/*
 * Checks that wholeLargePages trims an address range to the 2 MiB pages lying wholly inside it,
 * and that adviseLargePages leaves a buffer's bytes unchanged.
 */
#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <vector>

using namespace varnel::platform;

namespace {

// The cases imply 2 MiB pages, because a start of 4 MiB + 16 rounds up to 6 MiB.
constexpr quintptr mb = quintptr(1) << 20;

struct SpanCase {
    const char *name;
    quintptr begin;
    std::size_t bytes;
    quintptr first;
    quintptr last;
};

class LargePagesTest : public testing::TestWithParam<SpanCase>
{ };

// In unalignedBoth, 3..9 MiB trims to 4..8 MiB. Every span without a whole page reads as 0..0, and
// so does one whose end would wrap past the top of memory.
INSTANTIATE_TEST_SUITE_P(Spans, LargePagesTest,
    testing::Values(SpanCase {"aligned", 4 * mb, 4 * mb, 4 * mb, 8 * mb},
        SpanCase {"unalignedStart", 4 * mb + 16, 6 * mb, 6 * mb, 10 * mb},
        SpanCase {"unalignedBoth", 3 * mb, 6 * mb, 4 * mb, 8 * mb},
        SpanCase {"lessThanOnePage", 4 * mb, 2 * mb - 1, 0, 0}, SpanCase {"straddlesOneBoundary", 3 * mb, 2 * mb, 0, 0},
        SpanCase {"empty", 4 * mb, 0, 0, 0}, SpanCase {"wouldPassTheTopOfMemory", ~quintptr(0) - 3 * mb, 4 * mb, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_P(LargePagesTest, CoversOnlyWholeLargePagesInsideTheBuffer)
{
    const SpanCase &c = GetParam();
    const AddressSpan span = wholeLargePages(c.begin, c.bytes);
    EXPECT_EQ(span.begin, c.first);
    EXPECT_EQ(span.end, c.last);
}

TEST(LargePages, AdvisingABufferKeepsWhatItHolds)
{
    std::vector<char> buffer(8 * mb + 100);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = char(i % 251);
    adviseLargePages(buffer.data(), buffer.size());
    // A 10-byte range at an unaligned address holds no whole page, so advising it must be harmless
    // too.
    adviseLargePages(buffer.data() + 1, 10);
    for (std::size_t i = 0; i < buffer.size(); i += 4093)
        ASSERT_EQ(buffer[i], char(i % 251)) << i;
}

} // namespace
