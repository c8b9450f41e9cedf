// Text at a fractional size: the font engine takes whole pixels only, so a line of 10.5 pixels
// must come out between the lines of 10 and 11 rather than as one of them.

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace {

using namespace view_testing;

const QUrl fractionalTextUrl(QStringLiteral("qrc:/qt/qml/Varnel/kit/FractionalText.qml"));

TEST(FractionalTextTest, AHalfPixelSizeIsDrawnBetweenItsWholeNeighbours)
{
    ViewWorld world;
    QmlWarnings warnings(world.engine());
    const QString line = QStringLiteral("0.123456789 codex-mini-latest");
    const auto widthAt = [&](double pixels) {
        std::unique_ptr<QObject> object = world.create(fractionalTextUrl,
            {{QStringLiteral("text"), line}, {QStringLiteral("pixelSize"), pixels},
                {QStringLiteral("font"), world.bridge().theme()->mono(10)}});
        auto *item = qobject_cast<QQuickItem *>(object.get());
        EXPECT_NE(item, nullptr);
        return item ? item->implicitWidth() : 0.0;
    };
    // The sizes the views give as fractions: agent versions, model names, paths and inline code.
    for (const double pixels : {10.5, 11.5, 12.5, 14.5}) {
        SCOPED_TRACE(pixels);
        const double below = widthAt(pixels - 0.5);
        const double at = widthAt(pixels);
        const double above = widthAt(pixels + 0.5);
        EXPECT_GT(at, below);
        EXPECT_LT(at, above);
    }
    EXPECT_TRUE(warnings.take().isEmpty());
}

} // namespace
