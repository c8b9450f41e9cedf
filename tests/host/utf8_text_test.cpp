// The arguments' UTF-16 to UTF-8 rules, for every UTF-16 unit type the host is built with.

#include "utf8_cases.h"
#include "win32/utf8_text.h"

#include <gtest/gtest.h>

#include <vector>

using varnel::host::kMaxConvertedUnits;
using varnel::host::toUtf8;

namespace {

template<typename Unit>
std::vector<Unit> unitsOf(const std::u16string &text)
{
    std::vector<Unit> units(text.begin(), text.end());
    units.push_back(0);
    return units;
}

template<typename Unit>
class Utf8Text : public testing::Test
{ };

using UnitTypes = testing::Types<char16_t
#if WCHAR_MAX <= 0xFFFF
    ,
    wchar_t
#endif
    >;
TYPED_TEST_SUITE(Utf8Text, UnitTypes);

TYPED_TEST(Utf8Text, ConvertsValidTextAndRefusesUnpairedSurrogates)
{
    for (const host_tests::Utf8Case &c : host_tests::utf8Cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toUtf8(unitsOf<TypeParam>(c.text).data()), c.utf8);
    }
}

TYPED_TEST(Utf8Text, AbsentTextIsEmpty)
{
    EXPECT_EQ(toUtf8(static_cast<const TypeParam *>(nullptr)), "");
}

TYPED_TEST(Utf8Text, LooksNoFurtherThanTheLongestCommandLine)
{
    std::u16string longText(kMaxConvertedUnits + 10, u'a');
    EXPECT_EQ(toUtf8(unitsOf<TypeParam>(longText).data()), std::string(kMaxConvertedUnits, 'a'));

    // The cut falls between the halves of a pair: what remains ends in a lone surrogate.
    std::u16string cutPair(kMaxConvertedUnits - 1, u'a');
    cutPair += u"\U0001F600";
    EXPECT_EQ(toUtf8(unitsOf<TypeParam>(cutPair).data()), "");
}

} // namespace
