#include "support/terminal_escapes.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Test texts write ESC as ^, so esc("^[1m") is the four characters ESC [ 1 m, and a literal ^
// cannot appear in a case.
QString esc(const char *text)
{
    return QString::fromUtf8(text).replace(u'^', u'\x1b');
}

// The same text fed in pieces of the given size.
QString fedInPieces(const QString &text, qsizetype size)
{
    TerminalEscapeFilter filter;
    QString out;
    // The last piece is cut short to what remains; with 7 characters and size 3 the pieces are 3,
    // 3 and 1.
    for (qsizetype i = 0; i < text.size(); i += size)
        out += filter.feed(QStringView(text).sliced(i, std::min(size, text.size() - i)));
    return out + filter.finish();
}

} // namespace

TEST(TerminalEscapes, WhatIsRemovedAndWhatStays)
{
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"colours", esc("^[1;31mred^[0m plain"), QStringLiteral("red plain")},
        {"a control sequence with intermediates", esc("a^[1 qb"), QStringLiteral("ab")},
        {"private parameters", esc("^[?25lhidden cursor^[?25h"), QStringLiteral("hidden cursor")},
        {"a title ended by the bell", esc("^]0;title\atext"), QStringLiteral("text")},
        {"a title ended by ESC \\", esc("^]0;title^\\text"), QStringLiteral("text")},
        {"a title ends at its line's end, which stays", esc("^]0;one\ntwo\atext"), QStringLiteral("\ntwotext")},
        {"an unended title holds back none of the next line", esc("^]0;title\nHello"), QStringLiteral("\nHello")},
        {"a carriage return ends a title too", esc("^]0;t\r\nx"), QStringLiteral("\r\nx")},
        {"an ESC at a title's line end ends it", esc("^]0;t^\nx"), QStringLiteral("\nx")},
        {"a bell alone shows nothing", QStringLiteral("a\ab\a"), QStringLiteral("ab")},
        {"two-character escapes", esc("a^Mb^Dc^_d"), QStringLiteral("abcd")},
        {"an ESC that starts nothing stays", esc("a^7b"), esc("a^7b")},
        {"a control sequence broken off stays as written", esc("a^[1;\x01z"), esc("a^[1;\x01z")},
        {"parameters after intermediates end it as none", esc("^[ 1m"), esc("^[ 1m")},
        {"a title the output never ended shows nothing of itself", esc("a^]title"), QStringLiteral("a")},
        {"a sequence inside a title ends it as none", esc("a^]t^[1mb"), QStringLiteral("atb")},
        {"a title cut off by ESC at the end", esc("a^]t^"), QStringLiteral("a")},
        {"an ESC at the very end stays", esc("a^"), esc("a^")},
        {"an unfinished control sequence at the end stays", esc("a^[3"), esc("a^[3")},
        {"an over-long title is none", esc("^]") + QString(5000, u't') + QStringLiteral("\a"), QString(5000, u't')},
        {"an over-long control sequence is none", esc("^[") + QString(5000, u'1') + QStringLiteral("m"),
            esc("^[") + QString(5000, u'1') + QStringLiteral("m")},
        {"Gemini's untrusted-folder error", esc("^[31mGemini CLI is not running in a trusted directory.^[0m"),
            QStringLiteral("Gemini CLI is not running in a trusted directory.")},
        {"text beyond the basic plane", esc("^[1m\U0001F600^[0m"), QStringLiteral("\U0001F600")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(stripTerminalEscapes(c.text), c.expected) << c.name;
        EXPECT_EQ(fedInPieces(c.text, 1), c.expected) << c.name << ", one character at a time";
        EXPECT_EQ(fedInPieces(c.text, 3), c.expected) << c.name << ", three at a time";
    }
}

TEST(TerminalEscapes, EveryCutGivesTheSameText)
{
    // Mixes colour sequences, a title split by a line end, a two-character escape, titles ended by
    // ESC \, a stray ESC 7 and an unfinished sequence at the very end, so the cut pairs fall
    // inside each kind.
    const QString text = esc("^[38;5;208mwarm^[0m\r\n^]2;a\ntitle\a end^E^]8;;u^\\link^]8;;^\\ ^7^[3");
    const QString whole = stripTerminalEscapes(text);
    // The line end that ended the first title stays, and so does the text after it; the stray ESC
    // 7 and the trailing unfinished sequence stay as written.
    EXPECT_EQ(whole, esc("warm\r\n\ntitle endlink ^7^[3"));
    // b starts at a, so empty pieces and cuts at both ends are included.
    for (qsizetype a = 0; a <= text.size(); ++a) {
        for (qsizetype b = a; b <= text.size(); ++b) {
            TerminalEscapeFilter filter;
            const QString out = filter.feed(QStringView(text).first(a))
                + filter.feed(QStringView(text).sliced(a, b - a)) + filter.feed(QStringView(text).sliced(b))
                + filter.finish();
            ASSERT_EQ(out, whole) << "cut at " << a << " and " << b;
        }
    }
}

TEST(TerminalEscapes, AnOpenSequenceHoldsBackNoMoreThanItsLine)
{
    TerminalEscapeFilter filter;
    // The title has no end yet, so feed() returns only the text before it and keeps the rest.
    EXPECT_EQ(filter.feed(esc("Hi ^]0;title")), QStringLiteral("Hi "));
    EXPECT_EQ(filter.feed(QStringLiteral(" still the title")), QString());
    // The line end closes the open title, which shows nothing, and the line end and the text after
    // it come out at once.
    EXPECT_EQ(filter.feed(QStringLiteral("\nnext line")), QStringLiteral("\nnext line"));
    EXPECT_EQ(filter.finish(), QString());

    // On a line that never ends, at most longestSequence characters wait.
    TerminalEscapeFilter endless;
    QString shown = endless.feed(esc("^]"));
    // Stops as soon as anything is shown; the bound of twice the limit only keeps the loop from
    // running forever.
    for (int i = 0; i < 2 * TerminalEscapeFilter::longestSequence && shown.isEmpty(); ++i)
        shown += endless.feed(QStringLiteral("x"));
    // Once the held title grows past the limit it counts as no sequence. As in the over-long title
    // case its ESC ] is dropped, and the held x's come out together, longestSequence - 1 of them.
    EXPECT_EQ(shown.size(), TerminalEscapeFilter::longestSequence - 1);
}
