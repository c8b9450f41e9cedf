// The kit's fields inside a clipped scrolling view: what lies outside the view is not drawn, so
// the lower fields of a long dialog never show through its buttons.

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace view_testing;

TEST(KitClippingTest, FieldsBelowAClippedViewAreNotDrawn)
{
    ViewWorld world;
    QmlWarnings warnings(world.engine());
    auto object = world.create(QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ClippedFields.qml")));
    auto *root = qobject_cast<QQuickItem *>(object.get());
    ASSERT_NE(root, nullptr);
    QQuickWindow window;
    window.resize(400, 300);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A field being typed into draws its caret and text as well.
    window.requestActivate();
    auto *area = root->findChild<QQuickItem *>(QStringLiteral("area"));
    ASSERT_NE(area, nullptr);
    qvariant_cast<QQuickItem *>(area->property("area"))->forceActiveFocus();
    QTest::keyClick(&window, Qt::Key_End);
    QTest::keyClick(&window, Qt::Key_X);
    ASSERT_TRUE(waitUntilStill(window));
    const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    const qreal scale = image.height() / 300.0;
    int drawn = 0;
    for (int y = int(104 * scale); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ++drawn;
        }
    }
    EXPECT_EQ(drawn, 0) << "a field below the view shows under it";
    EXPECT_TRUE(warnings.take().isEmpty());
    root->setParentItem(nullptr);
}

} // namespace
