// A kit button that opened a dialog over the dialog it sits in ("Remove" in the agent editor,
// "New skill" in the skills dialog), once its own dialog is gone: no hover look when the pointer
// left it meanwhile, and no focus look after a click opened it.

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace view_testing;
using testing_support::spinUntil;

namespace {

const QUrl buttonDialogsUrl = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ButtonDialogs.qml"));

bool popupOpened(QObject *popup)
{
    return popup->property("opened").toBool();
}

} // namespace

TEST(ButtonDialogTest, AButtonUnderItsClosedDialogShowsNeitherHoverNorFocus)
{
    ViewWorld world;
    QmlWarnings warnings(world.engine());
    ShownView shown(world, buttonDialogsUrl, {}, {900, 600});
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(spinUntil([&] { return shown.window().isActive(); }));
    QObject *outer = shown.root()->property("outer").value<QObject *>();
    QObject *nested = shown.root()->property("nested").value<QObject *>();
    ASSERT_TRUE(outer && nested);
    click(findItem(shown.root(), "opener"));
    ASSERT_TRUE(spinUntil([&] { return popupOpened(outer); }));

    QQuickItem *remove = findItem(shown.window().contentItem(), "nestedOpener");
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(waitUntilStill(shown.window()));
    // The button's left end, beside its label: what its hover fill covers.
    const auto look = [&] {
        return shown.window().grabWindow().pixel(remove->mapToScene(QPointF(4, remove->height() / 2)).toPoint());
    };
    const QRgb plain = look();
    hover(remove);
    ASSERT_TRUE(waitUntilStill(shown.window()));
    ASSERT_NE(look(), plain) << "no hover look under the pointer";
    click(remove);
    ASSERT_TRUE(spinUntil([&] { return popupOpened(nested); }));

    // The pointer leaves for a corner while the second dialog is up, then Escape closes it.
    QTest::mouseMove(&shown.window(), QPoint(5, 590));
    shown.press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !nested->property("visible").toBool(); }));
    QTest::mouseMove(&shown.window(), QPoint(6, 591));
    ASSERT_TRUE(waitUntilStill(shown.window()));
    EXPECT_EQ(look(), plain) << "a hover look after its dialog closed";
    EXPECT_FALSE(remove->property("visualFocus").toBool()) << "a focus look after its dialog closed";

    // Back under the pointer, it shows its hover look again.
    hover(remove);
    ASSERT_TRUE(waitUntilStill(shown.window()));
    EXPECT_NE(look(), plain);
    EXPECT_TRUE(warnings.take().isEmpty());
}
