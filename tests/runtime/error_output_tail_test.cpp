/*
 * Checks ErrorOutputTail against a plain reference rule. Output is fed through add in one or more
 * pieces, and the result read back with tail must equal reference of the whole output. The output
 * is given whole, cut at every pair of positions, or cut into random pieces. The last case checks
 * what add returns: how many line ends each piece completes.
 */
#include "runtime/error_output_tail.h"

#include "runtime/parser_fixture_helpers.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace varnel;
using parser_testing::cutAt;

namespace {

// The rule written the plain way: every non-blank line followed by a line feed, all of it
// trimmed, and beyond 4000 characters "…" and the last 4000.
QString reference(const QString &output)
{
    QString buffer;
    // The alternation tries "\r\n" first, so a return followed by a line feed ends one line, not
    // two.
    for (const QString &line : output.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        // Lines that are blank after trimming are dropped, but kept lines keep their own inner and
        // edge spaces; only the joined buffer is trimmed.
        if (!line.trimmed().isEmpty())
            buffer += line + u'\n';
    }
    buffer = buffer.trimmed();
    // Example: 5000 'e' with no line end becomes "e"×5000 plus '\n', trimmed back to 5000, so the
    // result is "…" followed by the last 4000, 4001 characters in all.
    return buffer.size() > 4000 ? QStringLiteral("…") + buffer.right(4000) : buffer;
}

// Feeds every piece, in order, to one ErrorOutputTail, so line ends split across pieces must be
// joined inside it.
QString tailOf(const QStringList &pieces)
{
    ErrorOutputTail tail;
    for (const QString &piece : pieces)
        tail.add(piece);
    return tail.tail();
}

} // namespace

TEST(ErrorOutputTail, MatchesThePlainRule)
{
    const QString long5000 = QString(5000, u'e');
    const QStringList outputs = {
        QString(),
        QStringLiteral("\n\n   \n"),
        QStringLiteral("  Error: quota exceeded  \n"),
        QStringLiteral("first\n\n  \t\nsecond  \r\nthird\rfourth"),
        QStringLiteral("  indented\n    also indented\n"),
        long5000,
        QStringLiteral("start\n") + long5000 + QStringLiteral("\nend   \n"),
        QStringLiteral("x") + QString(9000, u' ') + QStringLiteral("y\n") + QString(20000, u' ') + QStringLiteral("\n"),
        QString(9000, u' ') + QStringLiteral("late start"),
    };
    for (const QString &output : outputs)
        EXPECT_EQ(tailOf({output}), reference(output)) << output.left(60).toStdString();
}

TEST(ErrorOutputTail, FiveThousandCharactersKeepTheLastFourThousand)
{
    QString output;
    for (int i = 0; i < 500; ++i)
        output += QStringLiteral("line %1\n").arg(i, 4, 10, QLatin1Char('0'));
    const QString tail = tailOf({output});
    EXPECT_EQ(tail.size(), 4001);
    EXPECT_TRUE(tail.startsWith(QStringLiteral("…")));
    EXPECT_TRUE(tail.endsWith(QStringLiteral("line 0499")));
}

TEST(ErrorOutputTail, SameTailWhereverThePiecesAreCut)
{
    const QString output = QStringLiteral(" a \r\n\r\n b\r c \n\n d");
    const QString expected = reference(output);
    // Each pair a ≤ b cuts the output into three pieces, some possibly empty, so every "\r\n" gets
    // split between pieces at some point.
    for (qsizetype a = 0; a <= output.size(); ++a) {
        for (qsizetype b = a; b <= output.size(); ++b)
            ASSERT_EQ(tailOf(cutAt(output, {a, b})), expected) << a << " " << b;
    }
}

TEST(ErrorOutputTail, LongRandomOutputInRandomPieces)
{
    QRandomGenerator random(7);
    // The fixed seed 7 makes the run repeatable. The doubled "\n" makes line feeds more common
    // than the other characters.
    const QString alphabet = QStringLiteral("ab \t\r\n\n");
    QString output;
    for (int i = 0; i < 200000; ++i)
        output += alphabet.at(random.bounded(alphabet.size()));
    QStringList pieces;
    for (qsizetype at = 0; at < output.size();) {
        // Piece sizes run from 1 to 4999, and the last piece is clipped to what remains.
        const qsizetype size = std::min<qsizetype>(random.bounded(1, 5000), output.size() - at);
        pieces.append(output.sliced(at, size));
        at += size;
    }
    EXPECT_EQ(tailOf(pieces), reference(output));
}

TEST(ErrorOutputTail, CountsLineEnds)
{
    ErrorOutputTail tail;
    EXPECT_EQ(tail.add(u"one\r"), 1);
    // "two\n" ends one line and the "\r" after it ends another, because "\n\r" is not a pair.
    EXPECT_EQ(tail.add(u"\ntwo\n\rthree"), 2); // the line feed after the return ends no line of its own
    EXPECT_EQ(tail.add(u""), 0);
    // "three" has no line end yet still appears in the tail, and the return at the end of the
    // first piece became a single '\n'.
    EXPECT_EQ(tail.tail(), QStringLiteral("one\ntwo\nthree"));
}
