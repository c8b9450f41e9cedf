/*
 * Tests PlainTextParser, which turns raw program output into text events: blank leading lines go,
 * CRLF becomes LF and terminal escape sequences are removed. parsePieces feeds pieces through
 * addChunk and then close, joins the text of every event and counts the events. It also checks
 * emittedText against whether any text came out and that emittedDone stays false. The other tests
 * cut one output at every offset or one character at a time and require the same text, check what
 * is held back between chunks, and time a long run of unended title starts.
 */
#include "runtime/plain_text_parser.h"

#include "runtime/parser_fixture_helpers.h"

#include <QElapsedTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace varnel;
using namespace parser_testing;

namespace {

// The joined text and the number of events, so cases can check both the content and how the output
// was split into events.
struct Result {
    QString text;
    int events = 0;
};

Result parsePieces(const QStringList &pieces)
{
    PlainTextParser parser;
    Result result;
    // std::get throws on any event that is not a TextChunkEvent, so the parser emitting anything
    // else fails the test.
    auto take = [&](const std::vector<AdapterEvent> &events) {
        for (const AdapterEvent &event : events) {
            result.text += std::get<TextChunkEvent>(event).text;
            ++result.events;
        }
    };
    for (const QString &piece : pieces)
        take(parser.addChunk(piece));
    // close() is always called, so text held back for an unfinished sequence still counts.
    take(parser.close());
    EXPECT_EQ(parser.emittedText(), result.events > 0);
    EXPECT_FALSE(parser.emittedDone());
    return result;
}

} // namespace

TEST(PlainTextParser, Pieces)
{
    struct Case {
        const char *name;
        QStringList pieces;
        QString text;
        int events;
    };
    // The event counts show that each piece giving text gives its own event and pieces that come
    // out empty give none. In "the first line keeps its indent" the "  " left after the dropped
    // line feed waits and joins "  code" in one event. In "an unfinished sequence ending the
    // output stays" the count is 2, because "a" goes out at once and the held "\x1b[" only comes
    // out of close().
    const Case cases[] = {
        {"each piece is its own text", {QStringLiteral("Hello"), QStringLiteral(" world")},
            QStringLiteral("Hello world"), 2},
        {"blank first pieces are dropped", {QStringLiteral("  \n"), QStringLiteral("\r\n"), QStringLiteral("Hi")},
            QStringLiteral("Hi"), 1},
        {"blank first lines are dropped in one piece too", {QStringLiteral("  \n\r\nHi")}, QStringLiteral("Hi"), 1},
        {"the first line keeps its indent", {QStringLiteral("\n  "), QStringLiteral("  code")},
            QStringLiteral("    code"), 1},
        {"blank pieces after text are kept", {QStringLiteral("One"), QStringLiteral("\n\n"), QStringLiteral("Two")},
            QStringLiteral("One\n\nTwo"), 3},
        {"windows line ends become line feeds", {QStringLiteral("a\r\nb\r\n")}, QStringLiteral("a\nb\n"), 1},
        {"a lone carriage return stays", {QStringLiteral("50%\r100%\n")}, QStringLiteral("50%\r100%\n"), 1},
        {"colours are removed", {QStringLiteral("\x1b[1;31mred\x1b[0m plain")}, QStringLiteral("red plain"), 1},
        {"a title command ended by the bell is removed", {QStringLiteral("\x1b]0;my title\x07text")},
            QStringLiteral("text"), 1},
        {"two-character escapes are removed",
            {QStringLiteral("a\x1bMb\x1b"
                            "Dc")},
            QStringLiteral("abc"), 1},
        {"an escape the pattern does not know stays",
            {QStringLiteral("a\x1b"
                            "7b")},
            QStringLiteral("a\x1b"
                           "7b"),
            1},
        {"only escapes gives nothing", {QStringLiteral("\x1b[2K\x1b[0G")}, QString(), 0},
        {"a piece that is only an escape after text gives nothing", {QStringLiteral("x"), QStringLiteral("\x1b[0m")},
            QStringLiteral("x"), 1},
        {"an unfinished sequence ending the output stays", {QStringLiteral("a\x1b[")}, QStringLiteral("a\x1b["), 2},
        {"an unfinished title ending the output shows nothing of itself", {QStringLiteral("a\x1b]title")},
            QStringLiteral("a"), 1},
        {"no output", {}, QString(), 0},
    };
    for (const Case &c : cases) {
        const Result result = parsePieces(c.pieces);
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(result.events, c.events) << c.name;
    }
}

TEST(PlainTextParser, SequencesCutBetweenPiecesAreStillRemoved)
{
    // Holds a 256-colour sequence, a CRLF, a title ended by the bell and the two-character ESC E,
    // so most cuts fall inside some sequence or line end.
    const QString output = QStringLiteral("\x1b[38;5;208mwarm\x1b[0m\r\nnext\x1b]2;title\x07 end\x1b"
                                          "E\r\n");
    const QString expected = QStringLiteral("warm\nnext end\n");
    // The whole output is checked first, so any failure in the loops below is about cutting, not
    // about parsing.
    ASSERT_EQ(parsePieces({output}).text, expected);
    // Two cuts with a <= b give three pieces, any of which may be empty. For n characters this
    // makes (n+1)(n+2)/2 parses.
    for (qsizetype a = 0; a <= output.size(); ++a) {
        for (qsizetype b = a; b <= output.size(); ++b)
            ASSERT_EQ(parsePieces(cutAt(output, {a, b})).text, expected) << "cut at " << a << " and " << b;
    }
}

TEST(PlainTextParser, HeldBackTailIsShortAndComesOutAtTheEnd)
{
    PlainTextParser parser;
    // Only the unfinished sequence waits; the text before it goes out at once.
    const std::vector<AdapterEvent> first = parser.addChunk(QStringLiteral("ready\x1b[3"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(std::get<TextChunkEvent>(first[0]).text, QStringLiteral("ready"));
    // The held "\x1b[3" completes as "\x1b[31m" and is dropped. The trailing "\r" is held because
    // it could be the first half of a CRLF.
    const std::vector<AdapterEvent> second = parser.addChunk(QStringLiteral("1mgo\r"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(std::get<TextChunkEvent>(second[0]).text, QStringLiteral("go"));
    // With no more input the held "\r" is a lone carriage return and comes out as it is.
    const std::vector<AdapterEvent> last = parser.close();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(std::get<TextChunkEvent>(last[0]).text, QStringLiteral("\r"));
}

TEST(PlainTextParser, AnUnendedTitleHoldsBackNoMoreThanItsLine)
{
    PlainTextParser parser;
    const std::vector<AdapterEvent> first = parser.addChunk(QStringLiteral("Hi \x1b]0;title"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(std::get<TextChunkEvent>(first[0]).text, QStringLiteral("Hi "));
    // The line feed ends the unended title, which shows nothing of itself. The line feed and the
    // text after it come out as one event, leaving nothing for close().
    const std::vector<AdapterEvent> next = parser.addChunk(QStringLiteral("\nthe answer"));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(std::get<TextChunkEvent>(next[0]).text, QStringLiteral("\nthe answer"));
    EXPECT_TRUE(parser.close().empty());
}

TEST(PlainTextParser, SameTextWholeAndOneCharacterAtATime)
{
    // Each output is parsed whole, one character per piece, and, when shorter than 100 characters,
    // cut once at every offset. Every one of these must give the text of the whole parse, and the
    // checks after the loop fix that text for the first eight outputs.
    const QString outputs[] = {
        // A title whose bell comes on the next line.
        QStringLiteral("\x1b]\n\aafter"),
        // A title never ended ends with its line; the bell that was meant to end it shows nothing.
        QStringLiteral("start \x1b]2;two\nlines\aend"),
        // Ended by ESC \ as well as by the bell; a hyperlink opens and closes that way.
        QStringLiteral("see \x1b]8;;https://example.com\x1b\\the site\x1b]8;;\x1b\\ now"),
        // Never ended: it ends with its line.
        QStringLiteral("a\x1b]title without end\nnext"),
        // A title longer than a sequence can be is none.
        QStringLiteral("x\x1b]") + QString(5000, u't') + QStringLiteral("\ay"),
        // Another escape inside a title ends it as none.
        QStringLiteral("p\x1b]q\x1b[1mr\x1b[0m"),
        QStringLiteral("\n\n  \r\n   indented\r\nnext\r"),
        QStringLiteral("\x1b[1m\x1b[0m   \n\tHi\r\r\n"),
        QStringLiteral("\x1b[3"),
        QStringLiteral("bad \x1b[1;\x01x \x1b\x1b[2Kz\x1b"),
    };
    for (const QString &output : outputs) {
        QStringList characters;
        for (const QChar c : output)
            characters.append(QString(c));
        const Result whole = parsePieces({output});
        EXPECT_EQ(parsePieces(characters).text, whole.text) << output.left(40).toStdString();
        // The size test sits in the loop condition, so the 5000-character output skips the
        // single-cut loop entirely.
        for (qsizetype a = 0; a <= output.size() && output.size() < 100; ++a)
            EXPECT_EQ(parsePieces(cutAt(output, {a})).text, whole.text) << output.toStdString() << " cut at " << a;
    }
    EXPECT_EQ(parsePieces({outputs[0]}).text, QStringLiteral("after"));
    EXPECT_EQ(parsePieces({outputs[1]}).text, QStringLiteral("start \nlinesend"));
    EXPECT_EQ(parsePieces({outputs[2]}).text, QStringLiteral("see the site now"));
    EXPECT_EQ(parsePieces({outputs[3]}).text, QStringLiteral("a\nnext"));
    // Only the ESC ] and the bell go; the 5000 characters between them stay as text.
    EXPECT_EQ(parsePieces({outputs[4]}).text, QStringLiteral("x") + QString(5000, u't') + QStringLiteral("y"));
    // The title opener is removed but its "q" stays, and both colour sequences are removed.
    EXPECT_EQ(parsePieces({outputs[5]}).text, QStringLiteral("pqr"));
    // The blank lines before the first text go up to its last line feed, the first text line keeps
    // its indent, and the final lone "\r" stays.
    EXPECT_EQ(parsePieces({outputs[6]}).text, QStringLiteral("   indented\nnext\r"));
    // The escape-only, space-only first line is dropped, and "\r\r\n" becomes "\r\n" because only
    // the last carriage return pairs with the line feed.
    EXPECT_EQ(parsePieces({outputs[7]}).text, QStringLiteral("\tHi\r\n"));
}

TEST(PlainTextParser, ManyTitleStartsTakeLinearTime)
{
    // A pattern search took seconds for this; one pass takes a moment.
    QString output;
    // Makes 600,000 characters of title starts, none ended within the first piece; the bell comes
    // only in the second piece.
    for (int i = 0; i < 200'000; ++i)
        output += QStringLiteral("\x1b]x");
    QElapsedTimer clock;
    clock.start();
    const Result result = parsePieces({output, QStringLiteral("\adone")});
    // The bound is 10 seconds, far above what one linear pass needs.
    EXPECT_LT(clock.elapsed(), 10'000);
    // Only the ending is checked, not what the unended titles leave behind.
    EXPECT_TRUE(result.text.endsWith(QStringLiteral("done")));
}
