// The reply's text in blocks: whatever the pieces and wherever a block fills, it reads back as the
// pieces joined, a block never ends inside a surrogate pair, and a copy shares what is there.

#include "app/chat/reply_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using varnel::ReplyText;

// The cases sit at block edges, so their sizes are written as multiples of this length or offsets
// from it.
constexpr qsizetype block = ReplyText::blockChars;
// One character outside the basic plane, so it is two UTF-16 units, high surrogate first; it is
// used to put a pair across a block edge.
const QString pair = QStringLiteral("\U0001F600");

QString filled(qsizetype n, char16_t c = u'a')
{
    return QString(n, QChar(c));
}

// Each set of pieces is checked against a plain QString join: size, emptiness, text, UTF-8 and
// slices. Every block holds at most blockChars units and none ends on a high surrogate.
TEST(ReplyText, readsBackAsThePiecesJoinedWhereverABlockFills)
{
    struct Case {
        const char *name;
        std::vector<QString> pieces;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"small pieces", {QStringLiteral("Grüße "), QStringLiteral("und "), pair}},
        {"one piece filling a block exactly", {filled(block)}},
        {"a piece over three blocks", {filled(3 * block + 17, u'é')}},
        {"a pair where a block fills", {filled(block - 1), pair, QStringLiteral("after")}},
        {"a pair in one piece across the edge", {filled(block - 1) + pair + filled(5)}},
        {"pairs all the way over two blocks", {[] {
             QString text;
             for (qsizetype i = 0; i < block + 3; ++i)
                 text += pair;
             return text;
         }()}},
        {"empty pieces among others", {QString(), filled(10), QString(), filled(block)}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        ReplyText text;
        QString joined;
        for (const QString &piece : each.pieces) {
            text.append(piece);
            joined += piece;
        }
        EXPECT_EQ(text.size(), joined.size());
        EXPECT_EQ(text.isEmpty(), joined.isEmpty());
        EXPECT_EQ(text.toString(), joined);
        EXPECT_EQ(text.toUtf8(), joined.toUtf8());
        for (const QString &part : text.blocks()) {
            EXPECT_LE(part.size(), block);
            EXPECT_FALSE(!part.isEmpty() && part.back().isHighSurrogate()) << "a block ends inside a pair";
        }
        for (const auto &[from, n] : std::vector<std::pair<qsizetype, qsizetype>> {
                 {0, joined.size()}, {1, 3}, {block - 2, 5}, {joined.size() / 2, joined.size()}, {joined.size(), 1}}) {
            EXPECT_EQ(text.sliced(from, n), joined.mid(from, n)) << "from " << from << ", " << n;
        }
        // take hands back everything and leaves the text empty, with size zero.
        EXPECT_EQ(text.take(), joined);
        EXPECT_TRUE(text.isEmpty());
        EXPECT_EQ(text.size(), 0);
    }
}

TEST(ReplyText, aCopySharesEveryFullBlockAndKeepsWhatItHadWhileTheOriginalGrows)
{
    ReplyText text;
    text.append(filled(2 * block + 100, u'x'));
    const ReplyText copy = text;
    const QChar *firstBlock = copy.blocks().at(0).constData();
    text.append(filled(block, u'y'));
    // The full blocks are the very same memory in both: nothing of them was copied.
    EXPECT_EQ(text.blocks().at(0).constData(), firstBlock);
    EXPECT_EQ(text.blocks().at(1).constData(), copy.blocks().at(1).constData());
    EXPECT_EQ(copy.toString(), filled(2 * block + 100, u'x'));
    EXPECT_EQ(text.toString(), filled(2 * block + 100, u'x') + filled(block, u'y'));
}

TEST(ReplyText, takingTheTextLetsGoOfTheBlocksItOwnsAlone)
{
    ReplyText text;
    text.append(filled(3 * block, u'z'));
    const QString shared = text.blocks().at(1);
    const QString whole = text.take();
    EXPECT_EQ(whole, filled(3 * block, u'z'));
    // The block that another holder kept is still whole for it.
    EXPECT_EQ(shared, filled(block, u'z'));
    // isDetached being true means shared is now the block's only holder, so take released the
    // text's own reference.
    EXPECT_TRUE(shared.isDetached()) << "the taken text still holds the block";
}

} // namespace
