// Editable text at a fractional size, in the real fields that have one: the composer's 14.5 and
// the project instructions editor's monospace 12.5. The font engine alone would draw them at 15
// and 13; the picture must show the fractional size, and a click, a drag and typing must land on
// the characters drawn under the pointer.

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"
#include "ui/chat/slash_menu_model.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"

#include <QFont>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using testing_support::spinUntil;

// Where the line's text starts, and how far each of its characters reaches, as a text laid out
// at this size in whole pixels and drawn at the scale: design metrics, as Qt Quick lays out.
class LineMeasure
{
public:
    LineMeasure(QFont font, int layoutPixels, double scale, const QString &line)
        : m_scale(scale)
    {
        font.setPixelSize(layoutPixels);
        m_layout.setText(line);
        m_layout.setFont(font);
        QTextOption option;
        option.setUseDesignMetrics(true);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        m_layout.createLine();
        m_layout.endLayout();
    }
    // The drawn distance from the line's start to the boundary before character n.
    [[nodiscard]] double upTo(int n) const { return m_layout.lineAt(0).cursorToX(n) * m_scale; }

private:
    QTextLayout m_layout;
    double m_scale;
};

// The right end of the ink drawn in the band of the picture (scene pixels), left of limit: the
// last column with a pixel far from the colour most of the band shows.
double inkRightEnd(const QImage &picture, QRectF band)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRect pixels = band.toAlignedRect().intersected(image.rect());
    std::map<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[image.pixel(x, y)];
    const QColor ground(std::max_element(counts.cbegin(), counts.cend(), [](const auto &a, const auto &b) {
        return a.second < b.second;
    })->first);
    for (int x = pixels.right(); x >= pixels.left(); --x) {
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            const QColor pixel(image.pixel(x, y));
            const int distance = std::max({std::abs(pixel.red() - ground.red()),
                std::abs(pixel.green() - ground.green()), std::abs(pixel.blue() - ground.blue())});
            if (distance > 60)
                return x + 1;
        }
    }
    return pixels.left();
}

struct Field {
    const char *name;
    QUrl page;
    // What the page needs, and what shows the field once the page is in its window.
    std::function<QVariantMap(ViewWorld &)> properties;
    std::function<QQuickItem *(ShownView &)> open;
    double pixels;
    // The font the field's text is drawn in (its family and weight).
    std::function<QFont(const Theme &)> font;
};

// The editing item of the field: the TextEdit that holds the text, drawn scaled.
QQuickItem *textEditIn(QQuickItem *field)
{
    return findItemIf(field, [](QQuickItem *item) { return item->inherits("QQuickTextEdit"); });
}

TEST(FractionalTextEditTest, TheFieldsDrawTheirFractionalSizeAndThePointerLandsOnItsCharacters)
{
    SlashMenuModel menu;
    const Field fields[] = {
        {"the composer, 14.5", QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ComposerPage.qml")),
            [&](ViewWorld &) {
                return QVariantMap {{QStringLiteral("suggestions"), QVariant::fromValue(static_cast<QObject *>(&menu))},
                    {QStringLiteral("agentName"), QStringLiteral("Fake Agent")}};
            },
            [](ShownView &shown) { return findItem(shown.root(), QStringLiteral("composer")); }, 14.5,
            [](const Theme &theme) {
                QFont font;
                font.setFamily(theme.fontFamily());
                return font;
            }},
        {"the project instructions, monospace 12.5",
            QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ProjectInstructionsPage.qml")),
            [](ViewWorld &world) {
                return QVariantMap {{QStringLiteral("folder"), world.path(QStringLiteral("shop"))}};
            },
            [](ShownView &shown) -> QQuickItem * {
                QMetaObject::invokeMethod(shown.root(), "openDialog");
                if (!spinUntil([&] { return shown.root()->property("loaded").toBool(); }))
                    return nullptr;
                return findItem(shown.window().contentItem(), QStringLiteral("project-instructions"));
            },
            12.5,
            [](const Theme &theme) {
                return theme.mono(12.5);
            }},
    };
    const QString line = QStringLiteral("Seventeen quick brown foxes jump over 0123456789");
    for (const Field &f : fields) {
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (dark ? ", dark" : ", light"));
            ViewWorld world;
            world.setDark(dark);
            QmlWarnings warnings(world.engine());
            ShownView shown(world, f.page, f.properties(world), {1280, 820});
            ASSERT_TRUE(shown.ok());
            QQuickItem *field = f.open(shown);
            ASSERT_NE(field, nullptr);
            QQuickItem *edit = textEditIn(field);
            ASSERT_NE(edit, nullptr);
            edit->setProperty("text", line);
            edit->setProperty("cursorPosition", 0);
            ASSERT_TRUE(waitUntilStill(shown.window()));

            const QFont font = f.font(*world.bridge().theme());
            const LineMeasure drawn(font, int(std::lround(f.pixels * 2)), 0.5, line);
            const LineMeasure rounded(font, int(std::lround(f.pixels)), 1, line);
            const auto boundary = [&](int n) {
                QRectF start;
                QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, start), Q_ARG(int, 0));
                const QPointF origin = edit->mapToScene(start.topLeft());
                const QPointF bottom = edit->mapToScene(start.bottomLeft());
                return QPointF(origin.x() + drawn.upTo(n), (origin.y() + bottom.y()) / 2);
            };
            const QPointF origin = boundary(0);
            const double rise = edit->mapToScene(QPointF(0, 0)).y();
            ASSERT_GT(rounded.upTo(line.size()) - drawn.upTo(line.size()), 8) << "the sizes are too close to tell";

            // The line's ink ends where the fractional size puts it, short of the rounded one's end.
            const QImage picture = shown.window().grabWindow();
            const QRectF band(origin.x(), rise, rounded.upTo(line.size()) + 24, boundary(0).y() - rise + 8);
            const double ink = inkRightEnd(picture, band) - origin.x();
            EXPECT_NEAR(ink, drawn.upTo(line.size()), 2.5)
                << "drawn " << ink << " wide, " << drawn.upTo(line.size()) << " at " << f.pixels << ", "
                << rounded.upTo(line.size()) << " rounded";

            // A click on the boundary before a character puts the caret there.
            for (const int at : {4, 18, int(line.size()) - 3}) {
                click(shown.window().contentItem(), boundary(at) + QPointF(0.5, 0));
                EXPECT_EQ(edit->property("cursorPosition").toInt(), at) << "clicked before character " << at;
            }

            // A drag from one boundary to another selects the characters between.
            const QPoint from = (boundary(10) + QPointF(0.5, 0)).toPoint();
            const QPoint to = (boundary(27) + QPointF(0.5, 0)).toPoint();
            QTest::mousePress(&shown.window(), Qt::LeftButton, {}, from);
            for (int step = 1; step <= 8; ++step)
                QTest::mouseMove(&shown.window(), from + (to - from) * step / 8);
            QTest::mouseRelease(&shown.window(), Qt::LeftButton, {}, to);
            EXPECT_EQ(edit->property("selectedText").toString(), line.mid(10, 17));

            // Typing after a click goes in at the character clicked.
            click(shown.window().contentItem(), boundary(23) + QPointF(0.5, 0));
            shown.type(QStringLiteral("red "));
            EXPECT_EQ(edit->property("text").toString(), line.left(23) + QStringLiteral("red ") + line.mid(23));
            EXPECT_EQ(edit->property("cursorPosition").toInt(), 27);
            EXPECT_TRUE(warnings.take().isEmpty());
        }
    }
}

} // namespace
