/*
 * Checks appendPieces, which appends a list of strings to a QString in order, and memoryToPrepare,
 * which decides what span past the text's end to make ready once the buffer is large. Appends must
 * leave earlier copies that share the buffer unchanged and grow the buffer geometrically. They
 * must also keep the same buffer when nothing is appended. When a PreparedMemory is passed, it
 * records which buffer was prepared and how far; that work may run on the global thread pool,
 * which the test waits for before comparing text.
 */
#include "platform/text_growth.h"

#include <QThreadPool>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

QString filled(qsizetype size, char16_t unit)
{
    return QString(size, QChar(unit));
}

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
        // This copy shares the buffer through implicit sharing, and the assertion below proves the
        // append never writes through it.
        const QString held = text;
        const QString before = expected;
        const QStringList pieces {filled(c.piece, char16_t(u'b' + i % 20)), QStringLiteral("|")};
        appendPieces(text, pieces);
        expected += pieces.join(QString());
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
        // A changed data pointer means a new buffer; one per append would count 4000.
        if (text.constData() != last)
            ++replaced;
        last = text.constData();
    }
    EXPECT_EQ(text.size(), 4000 * 2048);
    EXPECT_LT(replaced, 40);
}

// In characters: a large buffer is 4 MB, the span made ready ahead is 32 MB (16 M characters).
constexpr qsizetype largeChars = largeTextBytes / 2;
constexpr qsizetype aheadChars = preparedAheadBytes / 2;

struct PrepareCase {
    const char *name;
    qsizetype size, capacity, prepared;
    CharSpan expected;
};

TEST(TextGrowth, MemoryIsMadeReadyAheadOfTheEndOfALargeTextOnly)
{
    // With large at 2 M and ahead at 16 M characters: below a large capacity nothing is prepared.
    // Otherwise the span runs from the larger of size and prepared up to size plus ahead, capped
    // by capacity. It is empty while more than half of the ahead span is still prepared, as with
    // size 1000 and prepared 1000 + 16 M.
    const PrepareCase cases[] = {
        {"a small buffer is left to the writer", 10, largeChars - 1, 0, {}},
        {"a new large buffer, from the text's end", 1000, 40 * largeChars, 0, {1000, 1000 + aheadChars}},
        {"no further than the buffer goes", 1000, largeChars, 0, {1000, largeChars}},
        {"more than half of what was asked for is left", 1000, 40 * largeChars, 1000 + aheadChars, {}},
        {"less than half is left: on from where it stopped", aheadChars, 40 * largeChars, aheadChars + 10,
            {aheadChars + 10, 2 * aheadChars}},
        {"the text went past what was asked for", 3 * aheadChars, 40 * largeChars, aheadChars,
            {3 * aheadChars, 4 * aheadChars}},
        {"the whole buffer is asked for already", largeChars - 5, largeChars, largeChars, {}},
    };
    for (const PrepareCase &c : cases)
        EXPECT_EQ(memoryToPrepare(c.size, c.capacity, c.prepared), c.expected) << c.name;
}

TEST(TextGrowth, MakingMemoryReadyChangesNoCharacter)
{
    QString text;
    QString expected;
    PreparedMemory prepared;
    for (int i = 0; i < 200; ++i) {
        const QString piece = filled(64 * 1024, char16_t(u'a' + i % 26));
        appendPieces(text, {piece}, &prepared);
        expected += piece;
    }
    // 200 pieces of 64 K characters make 13,107,200 characters, past the large size, so
    // preparation happened and belongs to the current buffer.
    EXPECT_EQ(prepared.buffer, text.constData());
    EXPECT_GT(prepared.upTo, text.size());
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(text, expected);
}

TEST(TextGrowth, NothingToAppendLeavesTheTextAsItIs)
{
    QString text = QStringLiteral("kept");
    const QString held = text;
    appendPieces(text, {});
    // Empty pieces count as nothing, and the buffer stays the one shared with held.
    appendPieces(text, {QString(), QStringLiteral("")});
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(text.constData(), held.constData());
}

} // namespace
