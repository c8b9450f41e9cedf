// A markdown table as the reply's view draws it: one-pixel lines in the border colour, and each
// cell's text in the middle of its row; in a long reply, wherever it is scrolled to.

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "ui/chat/table_lines.h"
#include "ui/kit/nobra_palette.h"

#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace varnel;
using namespace view_testing;

namespace {

const QUrl markdownBodyUrl = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/MarkdownBody.qml"));
const QUrl scrolledBodyUrl = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ScrolledMarkdownBody.qml"));

// Runs of consecutive indices, as [first, last] pairs.
std::vector<std::pair<int, int>> runsOf(const std::vector<int> &indices)
{
    std::vector<std::pair<int, int>> runs;
    for (const int i : indices) {
        if (!runs.empty() && runs.back().second == i - 1)
            runs.back().second = i;
        else
            runs.emplace_back(i, i);
    }
    return runs;
}

struct Lines {
    std::vector<std::pair<int, int>> columns;
    std::vector<std::pair<int, int>> rows;
};

// The lines of the picture: the columns and rows of pixels where the colour runs through more than
// `least` pixels.
Lines linesIn(const QImage &image, QRgb colour, int least)
{
    std::vector<int> lineColumns;
    std::vector<int> lineRows;
    for (int x = 0; x < image.width(); ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += image.pixel(x, y) == colour ? 1 : 0;
        if (count > least)
            lineColumns.push_back(x);
    }
    for (int y = 0; y < image.height(); ++y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour ? 1 : 0;
        if (count > least)
            lineRows.push_back(y);
    }
    return {runsOf(lineColumns), runsOf(lineRows)};
}

} // namespace

TEST(MarkdownTableViewTest, LinesAreOnePixelAndCellTextSitsInTheMiddleOfItsRow)
{
    // Capitals and digits only, so the ink of each line runs from the cap height to the baseline.
    const QString table
        = QStringLiteral("| ID | SIZE | NOTE |\n|:---|:---:|---:|\n| A1 | 10 | OK |\n| B2 | 22 | NO |\n");
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        ViewWorld world;
        world.setDark(dark);
        ShownView shown(world, markdownBodyUrl, {{QStringLiteral("text"), table}}, {600, 300});
        ASSERT_TRUE(shown.ok());
        ASSERT_TRUE(waitUntilStill(shown.window()));
        const QImage image = shown.window().grabWindow().convertToFormat(QImage::Format_RGB32);
        const NobraPalette palette = dark ? NobraPalette::dark() : NobraPalette::light();
        const QRgb border = palette.border.rgb();
        const auto isBorder = [&](int x, int y) {
            return image.pixel(x, y) == border;
        };

        // The lines: columns and rows where the border colour runs through most of the table.
        const auto [columns, rows] = linesIn(image, border, 60);
        ASSERT_EQ(columns.size(), 4u) << "three columns between four lines";
        ASSERT_EQ(rows.size(), 4u) << "three rows between four lines";
        for (const auto &[first, last] : columns)
            EXPECT_EQ(last, first) << "a vertical line from x = " << first << " to " << last;
        for (const auto &[first, last] : rows)
            EXPECT_EQ(last, first) << "a horizontal line from y = " << first << " to " << last;

        // In each row, the text's ink has as much space above it as below it.
        const auto isInk = [&](int x, int y) {
            return std::abs(qGray(image.pixel(x, y)) - qGray(palette.background.rgb())) > 96;
        };
        for (size_t row = 0; row + 1 < rows.size(); ++row) {
            SCOPED_TRACE(row);
            const int top = rows[row].second + 1;
            const int bottom = rows[row + 1].first - 1;
            int inkTop = -1;
            int inkBottom = -1;
            for (int y = top; y <= bottom; ++y) {
                for (int x = columns.front().second + 1; x < columns.back().first; ++x) {
                    if (isBorder(x, y) || !isInk(x, y))
                        continue;
                    if (inkTop < 0)
                        inkTop = y;
                    inkBottom = y;
                }
            }
            ASSERT_GE(inkTop, 0) << "no text in the row";
            const int above = inkTop - top;
            const int below = bottom - inkBottom;
            EXPECT_LE(std::abs(above - below), 3) << above << " pixels above the text, " << below << " below";
        }
    }
}

// A long reply with many tables: the scene holds the lines of the tables in sight and round it,
// not of all of them, and they follow when the user scrolls to the end.
TEST(MarkdownTableViewTest, TheLinesOfTheTablesInSightAreDrawnWhereverTheReplyIsScrolledTo)
{
    QString reply;
    for (int i = 0; i < 40; ++i) {
        reply += QStringLiteral("### Part %1\n\n| File | Change | Lines |\n|:-----|:------:|------:|\n").arg(i);
        for (int row = 0; row < 4; ++row)
            reply += QStringLiteral("| part_%1.cpp | edit | %2 |\n").arg(i * 10 + row).arg(row * 7);
        reply += u'\n';
    }
    ViewWorld world;
    world.setDark(true);
    ShownView shown(world, scrolledBodyUrl, {{QStringLiteral("text"), reply}}, {600, 400});
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(waitUntilStill(shown.window()));
    auto *lines = shown.root()->findChild<TableLines *>(QStringLiteral("tableLines"));
    ASSERT_TRUE(lines);
    ASSERT_TRUE(lines->view());
    // Five rows and three columns: six lines across and four along, for each of the 40 tables.
    EXPECT_EQ(lines->view()->tableLines().size(), 40 * 10);
    EXPECT_GT(lines->drawnCount(), 0);
    EXPECT_LT(lines->drawnCount(), 40 * 10 / 4) << "the lines of every table are in the scene";

    const QRgb border = NobraPalette::dark().border.rgb();
    const auto picturedLines = [&] {
        EXPECT_TRUE(waitUntilStill(shown.window()));
        return linesIn(shown.window().grabWindow().convertToFormat(QImage::Format_RGB32), border, 100);
    };
    const Lines atTheTop = picturedLines();
    EXPECT_GE(atTheTop.rows.size(), 6u) << "a table's lines across, at the top";

    QQuickItem *flickable = shown.root()->findChild<QQuickItem *>(QStringLiteral("flickable"));
    ASSERT_TRUE(flickable);
    // On a whole pixel: the software renderer of the tests blends what lies between two.
    flickable->setProperty("contentY", std::floor(flickable->property("contentHeight").toReal() - flickable->height()));
    const Lines atTheEnd = picturedLines();
    EXPECT_GE(atTheEnd.rows.size(), 6u) << "a table's lines across, at the end";
    EXPECT_LT(lines->drawnCount(), 40 * 10 / 4);

    // Scrolled into the middle of a table, whose top is out of sight: the rows in sight show their
    // text. (The lines are laid out at twice the size they are drawn at, 20 pixels down the page.)
    const qreal thirdLine = lines->view()->tableLines().at(20 * 10 + 2).top() / 2 + 20;
    flickable->setProperty("contentY", std::floor(thirdLine - 10));
    ASSERT_TRUE(waitUntilStill(shown.window()));
    const QImage middle = shown.window().grabWindow().convertToFormat(QImage::Format_RGB32);
    const Lines inTheMiddle = linesIn(middle, border, 100);
    ASSERT_GE(inTheMiddle.rows.size(), 2u);
    const int background = qGray(NobraPalette::dark().background.rgb());
    int ink = 0;
    for (int y = inTheMiddle.rows[0].second + 1; y < inTheMiddle.rows[1].first; ++y) {
        for (int x = 0; x < middle.width(); ++x)
            ink += std::abs(qGray(middle.pixel(x, y)) - background) > 96 ? 1 : 0;
    }
    EXPECT_GT(ink, 20) << "the first whole row in sight shows no text";
}
