// The cut of huge messages, the markdown limit and the count on the button, at their boundaries.

#include "ui/chat/message_body_rules.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using namespace varnel;

struct CountCase {
    qsizetype n;
    const char *text;
};

class FormatCountTest : public testing::TestWithParam<CountCase>
{ };

// Each case pins one rounding edge: below a million the count is rounded to whole thousands with
// halves going up (60,499 gives "60k", 60,500 gives "61k"), so 999,500 reads "1000k" rather than
// switching to millions; from 1,000,000 it is millions to one decimal (1,249,999 gives "1.2M",
// 1,250,000 gives "1.3M").
TEST_P(FormatCountTest, readsAsThousandsOrMillions)
{
    EXPECT_EQ(formatCount(GetParam().n), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Counts, FormatCountTest,
    testing::Values(CountCase {60'001, "60k"}, CountCase {60'499, "60k"}, CountCase {60'500, "61k"},
        CountCase {999'499, "999k"}, CountCase {999'500, "1000k"}, CountCase {999'999, "1000k"},
        CountCase {1'000'000, "1.0M"}, CountCase {1'234'567, "1.2M"}, CountCase {1'250'000, "1.3M"},
        CountCase {1'249'999, "1.2M"}, CountCase {12'345'678, "12.3M"}));

// One call of bodyView: its input flags and text length, and what it must show, whether as
// markdown, and the expand button's label.
struct BodyCase {
    const char *name;
    qsizetype length;
    bool markdown;
    bool live;
    bool expanded;
    // What is shown: the whole text, its head or "…" and its tail, of this many units.
    enum Shown { whole, head, ellipsisTail } shown;
    // Read only for head and ellipsisTail; cases that expect the whole text leave it 0.
    qsizetype shownLength;
    bool renderedAsMarkdown;
    // Null when no expand button is expected, which the test checks as an empty expandLabel.
    const char *button;
};

class BodyViewTest : public testing::TestWithParam<BodyCase>
{ };

QString textOf(qsizetype length)
{
    // Distinct units, so a head and a tail can be told apart.
    QString text(length, Qt::Uninitialized);
    // Offset i holds 'a' + i % 26, so a head and a tail of equal length differ wherever their
    // start offsets differ by other than a multiple of 26.
    for (qsizetype i = 0; i < length; ++i)
        text[i] = QChar(char16_t(u'a' + i % 26));
    return text;
}

TEST_P(BodyViewTest, showsTheCutTheRendererAndTheButton)
{
    const BodyCase &c = GetParam();
    const QString text = textOf(c.length);
    const BodyView view = bodyView({.text = text, .markdown = c.markdown, .live = c.live, .expanded = c.expanded});
    switch (c.shown) {
    case BodyCase::whole:
        EXPECT_EQ(view.shown, text);
        break;
    case BodyCase::head:
        EXPECT_EQ(view.shown, text.left(c.shownLength));
        break;
    case BodyCase::ellipsisTail:
        // The shown text is one unit longer than shownLength: the ellipsis, then the last
        // shownLength units.
        EXPECT_EQ(view.shown, QStringLiteral("\u2026") + text.right(c.shownLength));
        break;
    }
    EXPECT_EQ(view.markdown, c.renderedAsMarkdown);
    if (c.button)
        EXPECT_EQ(view.expandLabel, QString::fromUtf8(c.button));
    else
        EXPECT_FALSE(view.expandLabel);
}

// The cases bracket two limits, 60,000 units for the cut and 40,000 for markdown: a finished reply
// just past the cut gets a head and a button, expanding shows everything yet plainly since it is
// past 40,000, and a live reply past the cut keeps its tail with no button. The last argument
// names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(Limits, BodyViewTest,
    testing::Values(
        BodyCase {"finishedAtTheLimitIsWhole", 60'000, true, false, false, BodyCase::whole, 0, false, nullptr},
        BodyCase {"finishedPastTheLimitIsCut", 60'001, true, false, false, BodyCase::head, 60'000, false,
            "Show the full message (60k characters)"},
        BodyCase {"expandedShowsAllAsPlainText", 60'001, true, false, true, BodyCase::whole, 0, false, nullptr},
        BodyCase {"markdownUpToItsLimit", 40'000, true, false, false, BodyCase::whole, 0, true, nullptr},
        BodyCase {"plainPastTheMarkdownLimit", 40'001, true, false, false, BodyCase::whole, 0, false, nullptr},
        BodyCase {"userTextIsNeverMarkdown", 10, false, false, false, BodyCase::whole, 0, false, nullptr},
        BodyCase {"liveIsNeverMarkdown", 10, true, true, false, BodyCase::whole, 0, false, nullptr},
        BodyCase {"liveAtTheLimitIsWhole", 60'000, true, true, false, BodyCase::whole, 0, false, nullptr},
        BodyCase {
            "livePastTheLimitShowsItsTail", 70'000, true, true, false, BodyCase::ellipsisTail, 60'000, false, nullptr},
        BodyCase {"aMillionAndAHalf", 1'500'000, true, false, false, BodyCase::head, 60'000, false,
            "Show the full message (1.5M characters)"}),
    [](const testing::TestParamInfo<BodyCase> &info) { return std::string(info.param.name); });

TEST(BodyView, neverCutsASurrogatePair)
{
    // An emoji whose two halves straddle the cut, at the head and at the tail.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji's two units sit at offsets 59,999 and 60,000, so a head of 60,000 units would end
    // on its first half; the head drops the whole pair instead, and the tail likewise starts after
    // it.
    const QString headText = QString(59'999, u'a') + emoji + QString(10, u'b');
    const BodyView head = bodyView({.text = headText, .markdown = true, .live = false, .expanded = false});
    EXPECT_EQ(head.shown, QString(59'999, u'a'));

    const QString tailText = QString(10, u'b') + emoji + QString(59'999, u'a');
    const BodyView tail = bodyView({.text = tailText, .markdown = false, .live = true, .expanded = false});
    EXPECT_EQ(tail.shown, QStringLiteral("\u2026") + QString(59'999, u'a'));
}

} // namespace
