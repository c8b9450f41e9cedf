#include "ui/kit/strands_painter.h"

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"
#include "ui/kit/nobra_palette.h"

#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace varnel;
using view_testing::ViewWorld;
using view_testing::waitUntilStill;

namespace {

// Near enough for antialiased edges and the window's colour conversion.
bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

} // namespace

TEST(BrandMarkTest, TheStrokeIsAnEighthOfTheHeightButNeverUnderOnePointFour)
{
    struct Case {
        double height, stroke;
    };
    for (const Case c : {Case {13.2, 1.65}, Case {26.4, 3.3}, Case {8, 1.4}, Case {1, 1.4}}) {
        SCOPED_TRACE(c.height);
        EXPECT_DOUBLE_EQ(strandStroke(c.height), c.stroke);
    }
}

TEST(BrandMarkTest, TheStrandsLeaveTheLeftEdgeApartAndRunOnAsOneLine)
{
    const int side = 100;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintStrands(painter, side, side, Qt::black);
    }
    const auto inked = [&](int x, int y) {
        return qGray(image.pixel(x, y)) < 128;
    };
    // Apart on the left, at 12, 50 and 88 % of the height, with space between them.
    for (const int y : {12, 50, 88})
        EXPECT_TRUE(inked(2, y)) << y;
    EXPECT_FALSE(inked(2, 31));
    EXPECT_FALSE(inked(2, 69));
    // One line on the middle from where they meet to the right edge, nothing above or below it.
    for (const int x : {75, 85, 97}) {
        EXPECT_TRUE(inked(x, 50)) << x;
        EXPECT_FALSE(inked(x, 40)) << x;
        EXPECT_FALSE(inked(x, 60)) << x;
    }
}

TEST(BrandMarkTest, ATurnOfTheThemeRepaintsTheStrandsInTheNewColour)
{
    ViewWorld world;
    QQuickWindow window;
    window.resize(100, 100);
    std::unique_ptr<QObject> object
        = world.create(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/kit/BrandMark.qml")), {{QStringLiteral("size"), 44}});
    auto *mark = qobject_cast<QQuickItem *>(object.get());
    ASSERT_NE(mark, nullptr);
    mark->setParentItem(window.contentItem());
    window.show();
    // A point on the joined line, right of where the strands meet, and a corner of the square
    // inside its rounding.
    const QPoint line(qRound(0.2 * 44 + 0.9 * 0.6 * 44), 22);
    const QPoint square(qRound(0.2 * 44 + 0.9 * 0.6 * 44), 12);
    for (const bool dark : {false, true, false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        world.setDark(dark);
        // The strands are painted anew once the palette changed; the next frame shows them.
        ASSERT_TRUE(waitUntilStill(window));
        const QImage image = window.grabWindow();
        const NobraPalette palette = dark ? NobraPalette::dark() : NobraPalette::light();
        EXPECT_TRUE(near(image.pixelColor(line), palette.onAccent)) << image.pixelColor(line).name().toStdString();
        EXPECT_TRUE(near(image.pixelColor(square), palette.accent)) << image.pixelColor(square).name().toStdString();
    }
    mark->setParentItem(nullptr);
}

TEST(BrandMarkTest, TheStrandsEndsAreRoundBeyondTheirBox)
{
    ViewWorld world;
    QQuickWindow window;
    window.resize(120, 120);
    const double size = 88;
    std::unique_ptr<QObject> object
        = world.create(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/kit/BrandMark.qml")), {{QStringLiteral("size"), size}});
    auto *mark = qobject_cast<QQuickItem *>(object.get());
    ASSERT_NE(mark, nullptr);
    mark->setParentItem(window.contentItem());
    window.show();
    world.setDark(true);
    ASSERT_TRUE(waitUntilStill(window));
    const QImage image = window.grabWindow();
    const NobraPalette palette = NobraPalette::dark();
    // The strands' box runs from 0.2 to 0.8 of the size; a round end reaches half a stroke (3.3
    // pixels here) past it. Two pixels outside the box, on the middle line, lies the end's ink.
    const double inner = 0.6 * size;
    const int middle = qRound(0.2 * size + inner / 2);
    const QPoint leftEnd(qRound(0.2 * size) - 2, middle);
    const QPoint rightEnd(qRound(0.8 * size) + 1, middle);
    // The outer strands leave the left edge at 12 and 88 % of the box: their ends are round too.
    const QPoint topEnd(qRound(0.2 * size) - 2, qRound(0.2 * size + 0.12 * inner));
    for (const QPoint point : {leftEnd, rightEnd, topEnd}) {
        SCOPED_TRACE(testing::Message() << point.x() << "," << point.y());
        EXPECT_TRUE(near(image.pixelColor(point), palette.onAccent)) << image.pixelColor(point).name().toStdString();
    }
    // Beyond the cap's reach the square shows again.
    const QPoint pastEnd(qRound(0.2 * size) - 5, middle);
    EXPECT_TRUE(near(image.pixelColor(pastEnd), palette.accent)) << image.pixelColor(pastEnd).name().toStdString();
    mark->setParentItem(nullptr);
}
