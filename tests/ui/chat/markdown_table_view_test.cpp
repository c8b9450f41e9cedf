// A markdown table as the reply's view draws it: one-pixel lines in the border colour, and each
// cell's text in the middle of its row.

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "ui/kit/nobra_palette.h"

#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <vector>

using namespace varnel;
using namespace view_testing;

namespace {

const QUrl markdownBodyUrl = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/MarkdownBody.qml"));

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
        std::vector<int> lineColumns;
        std::vector<int> lineRows;
        for (int x = 0; x < image.width(); ++x) {
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                count += isBorder(x, y) ? 1 : 0;
            if (count > 60)
                lineColumns.push_back(x);
        }
        for (int y = 0; y < image.height(); ++y) {
            int count = 0;
            for (int x = 0; x < image.width(); ++x)
                count += isBorder(x, y) ? 1 : 0;
            if (count > 60)
                lineRows.push_back(y);
        }
        const auto columns = runsOf(lineColumns);
        const auto rows = runsOf(lineRows);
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
