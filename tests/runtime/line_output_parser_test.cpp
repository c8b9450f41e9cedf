/*
 * Tests the line buffering of LineOutputParser through EchoLines, whose parseLine wraps each line
 * in brackets as a text event, so the results show exactly which lines were handed on. Chunks
 * collect until a line feed, a CR just before it is dropped, and close parses what is left unless
 * it is blank. A line that throws loses only its own events and leaves a debug message. A line
 * over the cap is replaced by one droppedLineNote. Several tests replay outputs split at every one
 * or two offsets, so results can't depend on where chunks end.
 */
#include "runtime/line_output_parser.h"

#include "runtime/parser_fixture_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace varnel;
using namespace parser_testing;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Reports every line it is handed as a text event, so the tests see exactly what the buffering did;
// a line "boom" throws like a line with a value of the wrong kind.
class EchoLines : public LineOutputParser
{
public:
    explicit EchoLines(qsizetype maxLineLength = defaultMaxLineLength)
        : LineOutputParser(maxLineLength)
    { }

    // The brackets make empty lines and kept carriage returns visible: "" gives "[]" and "a\rb"
    // gives "[a\rb]".
    std::vector<AdapterEvent> parseLine(QStringView line) override
    {
        if (line == u"boom")
            throw std::invalid_argument("bad line");
        return {TextChunkEvent {QStringLiteral("[") + line.toString() + QStringLiteral("]")}};
    }
    // Both flags stay false, so the flags record feed appends is the same in every run and run can
    // drop it.
    bool emittedText() const override { return false; }
    bool emittedDone() const override { return false; }
};

std::vector<std::string> run(
    const QStringList &pieces, qsizetype maxLineLength = LineOutputParser::defaultMaxLineLength)
{
    EchoLines parser(maxLineLength);
    std::vector<std::string> lines = feed(parser, pieces);
    lines.pop_back(); // the flags say nothing here
    return lines;
}

std::string text(const char *line)
{
    return describe(TextChunkEvent {QString::fromUtf8(line)});
}

} // namespace

TEST(LineOutputParser, LineIsHandedOnWhenItsLineFeedArrivesNotBefore)
{
    EchoLines parser;
    EXPECT_TRUE(parser.addChunk(QStringLiteral("{\"a\":")).empty());
    EXPECT_TRUE(parser.addChunk(QStringLiteral("1}")).empty());
    // The chunk holding the line feed returns the first line; the "{"b"" after it stays buffered
    // until close hands it on.
    EXPECT_THAT(describeAll(parser.addChunk(QStringLiteral("\n{\"b\""))), ElementsAre(text("[{\"a\":1}]")));
    EXPECT_THAT(describeAll(parser.close()), ElementsAre(text("[{\"b\"]")));
}

TEST(LineOutputParser, LineEnds)
{
    struct Case {
        const char *name;
        QStringList pieces;
        std::vector<std::string> expected;
    };
    // Only a CR directly before the LF is removed, even when the CR and LF arrive in different
    // pieces. At close a trailing CR is kept, and a rest that is only spaces and tabs gives
    // nothing.
    const Case cases[] = {
        {"carriage return before the line feed is removed", {QStringLiteral("one\r\ntwo\r\n")},
            {text("[one]"), text("[two]")}},
        {"only one carriage return is removed", {QStringLiteral("one\r\r\n")}, {text("[one\r]")}},
        {"a lone carriage return stays inside the line", {QStringLiteral("a\rb\n")}, {text("[a\rb]")}},
        {"return and feed in two pieces", {QStringLiteral("one\r"), QStringLiteral("\n")}, {text("[one]")}},
        {"final line without a line feed is parsed at the end", {QStringLiteral("one\ntwo")},
            {text("[one]"), text("[two]")}},
        {"final line keeps its carriage return", {QStringLiteral("two\r")}, {text("[two\r]")}},
        {"blank rest is dropped at the end", {QStringLiteral("one\n  \t")}, {text("[one]")}},
        {"empty lines are handed on", {QStringLiteral("\n\n")}, {text("[]"), text("[]")}},
        {"nothing at all", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_THAT(run(c.pieces), ElementsAreArray(c.expected)) << c.name;
}

TEST(LineOutputParser, SameLinesWhereverTheOutputIsCut)
{
    // Gives five lines: one ended by CR LF, an empty line, one holding a lone CR, and a last one
    // without a line feed.
    const QString output = QStringLiteral("first\r\nsecond line\n\nthird\rstill third\nlast");
    const std::vector<std::string> whole = run({output});
    ASSERT_EQ(whole.size(), 5u);
    // Two cut points a ≤ b make three pieces, some possibly empty, covering every pair of
    // positions.
    for (qsizetype a = 0; a <= output.size(); ++a) {
        for (qsizetype b = a; b <= output.size(); ++b)
            ASSERT_EQ(run(cutAt(output, {a, b})), whole) << "cut at " << a << " and " << b;
    }
}

TEST(LineOutputParser, LongLineInManySmallPiecesArrivesWhole)
{
    EchoLines parser;
    const QString piece(64, u'x');
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE(parser.addChunk(piece).empty());
    const std::vector<AdapterEvent> events = parser.addChunk(QStringLiteral("\n"));
    ASSERT_EQ(events.size(), 1u);
    // 64 × 20000 = 1,280,000 characters plus the two brackets, so no piece was lost or repeated
    // across 20,000 appends.
    EXPECT_EQ(std::get<TextChunkEvent>(events[0]).text.size(), 64 * 20000 + 2);
}

TEST(LineOutputParser, FailingLineLosesOnlyItsOwnEvents)
{
    DebugCapture debug;
    EXPECT_THAT(run({QStringLiteral("before\nboom\nafter\n")}), ElementsAre(text("[before]"), text("[after]")));
    // Only the exception's type is logged, not its text "bad line".
    EXPECT_THAT(debug.messages(), ElementsAre(QStringLiteral("Varnel: unhandled std::invalid_argument")));
}

TEST(LineOutputParser, LineOverTheCapIsLeftOutWithANote)
{
    // With a cap of 8, an 8-character line is read while a 9-character one is replaced by one note
    // and reading resumes at the next line. A line that never ends gives its note at close. The
    // cuts check that every long line gives exactly one note, however it arrives.
    const std::string note = describe(TextChunkEvent {LineOutputParser::droppedLineNote(8)});
    struct Case {
        const char *name;
        QString output;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a line at the cap is read", QStringLiteral("12345678\nnext\n"), {text("[12345678]"), text("[next]")}},
        {"a line past it is not, and the next one is", QStringLiteral("123456789\nnext\n"), {note, text("[next]")}},
        {"a long line between two", QStringLiteral("a\n") + QString(50, u'x') + QStringLiteral("\nb"),
            {text("[a]"), note, text("[b]")}},
        {"a long line that never ends", QStringLiteral("a\n") + QString(50, u'x'), {text("[a]"), note}},
        {"two long lines", QString(9, u'x') + QStringLiteral("\n") + QString(9, u'y') + QStringLiteral("\n"),
            {note, note}},
    };
    for (const Case &c : cases) {
        const std::vector<std::string> whole = run({c.output}, 8);
        EXPECT_THAT(whole, ElementsAreArray(c.expected)) << c.name;
        for (qsizetype a = 0; a <= c.output.size(); ++a) {
            for (qsizetype b = a; b <= c.output.size(); ++b)
                ASSERT_EQ(run(cutAt(c.output, {a, b}), 8), whole) << c.name << ": cut at " << a << " and " << b;
        }
    }
}

TEST(LineOutputParser, NoMoreThanTheCapIsEverHeld)
{
    // Output without a line feed, 64 characters at a time, far past the cap.
    EchoLines parser(1000);
    const QString piece(64, u'x');
    for (int i = 0; i < 100'000; ++i)
        ASSERT_TRUE(parser.addChunk(piece).empty());
    // 6,400,000 characters with no line feed return nothing. The next line feed yields one note
    // naming the cap of 1000, then "[ok]", so reading resumes cleanly after the overlong line.
    EXPECT_THAT(describeAll(parser.addChunk(QStringLiteral("\nok\n"))),
        ElementsAre(describe(TextChunkEvent {LineOutputParser::droppedLineNote(1000)}), text("[ok]")));
}
