/*
 * Tests appendPieces, which adds a list of strings to a QString in place. Parameterised sizes
 * check that every piece lands in order and that a copy taken before an append keeps its old
 * contents. Another test counts how often the buffer address changes over many appends, and a last
 * one checks that empty input leaves the text and its buffer untouched.
 */
#include "core/text_growth.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

QString filled(qsizetype size, char16_t unit)
{
    return QString(size, QChar(unit));
}

// start is the text's initial length, and pieces is how many appends of a piece of piece
// characters plus a "|" are made.
struct GrowthCase {
    const char *name;
    qsizetype start;
    qsizetype piece;
    int pieces;
};

class TextGrowthTest : public testing::TestWithParam<GrowthCase>
{ };

// Below, across and far past the size where the buffer is made as a large one.
INSTANTIATE_TEST_SUITE_P(Sizes, TextGrowthTest,
    testing::Values(GrowthCase {"small", 0, 10, 5}, GrowthCase {"toLarge", 100, 64 * 1024, 40},
        GrowthCase {"startsLarge", 3 * 1024 * 1024, 64 * 1024, 20}, GrowthCase {"hugePieces", 0, 3 * 1024 * 1024, 5},
        GrowthCase {"onePiece", 0, 5 * 1024 * 1024, 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_P(TextGrowthTest, KeepsEveryPieceInOrderAndLetsOtherHoldersBe)
{
    const GrowthCase &c = GetParam();
    QString text = filled(c.start, u'a');
    QString expected = text;
    for (int i = 0; i < c.pieces; ++i) {
        const QString held = text;
        const QString before = expected;
        // The letter cycles through twenty values and each piece ends with "|", so pieces out of
        // order or merged show up in the comparison.
        const QStringList pieces {filled(c.piece, char16_t(u'b' + i % 20)), QStringLiteral("|")};
        appendPieces(text, pieces);
        expected += pieces.join(QString());
        // held shares text's data before the append, so an unchanged held proves appendPieces does
        // not write into data another copy still holds.
        ASSERT_EQ(held, before) << "a holder of the text before append " << i << " saw it change";
    }
    EXPECT_EQ(text, expected);
}

TEST(TextGrowth, DoublesItsBufferSoAppendsCostWhatArrived)
{
    // 4000 appends of 4 KB each, each held by nobody: the buffer is replaced a handful of times,
    // not once per append.
    QString text;
    int replaced = 0;
    const QChar *last = nullptr;
    for (int i = 0; i < 4000; ++i) {
        appendPieces(text, {filled(2048, u'x')});
        // A change of constData means a new buffer. 4000 appends giving under 40 new buffers shows
        // that capacity grows by a factor rather than by each piece.
        if (text.constData() != last)
            ++replaced;
        last = text.constData();
    }
    EXPECT_EQ(text.size(), 4000 * 2048);
    EXPECT_LT(replaced, 40);
}

TEST(TextGrowth, NothingToAppendLeavesTheTextAsItIs)
{
    QString text = QStringLiteral("kept");
    const QString held = text;
    appendPieces(text, {});
    appendPieces(text, {QString(), QStringLiteral("")});
    EXPECT_EQ(text, QStringLiteral("kept"));
    // The same data pointer as the earlier copy shows that empty and null pieces caused no detach
    // or reallocation.
    EXPECT_EQ(text.constData(), held.constData());
}

} // namespace
