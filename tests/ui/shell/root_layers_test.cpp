// Nothing of a covered layer shows through in the real window: the pointer over the settings page
// or a dialog's shade hovers nothing of the workspace under it (no tooltip of the sidebar or the
// status panel comes up over them), and a tooltip goes when its control opens a menu.

#include "ui/shown_root.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::spinUntil;

// The tooltip of the control (its HoverTip child).
QQuickItem *tipOf(QQuickItem *control)
{
    return findItemIf(control,
        [](QQuickItem *item) { return item->property("shown").isValid() && item->property("delay").isValid(); });
}

// Whether the pointer counts as resting on the control: its tooltip's hover handler sees it.
bool hovered(QQuickItem *control)
{
    QQuickItem *tip = tipOf(control);
    if (!tip)
        return false;
    const auto handlers = tip->findChildren<QObject *>();
    for (QObject *handler : handlers) {
        if (handler->inherits("QQuickHoverHandler"))
            return handler->property("hovered").toBool();
    }
    return false;
}

TEST(RootLayers, ThePointerOverACoveringLayerHoversNothingUnderIt)
{
    struct Case {
        const char *name;
        std::function<void(ShownRoot &)> cover;
    };
    const Case cases[] = {
        {"the settings page",
            [](ShownRoot &shown) {
                ASSERT_TRUE(shown.openSettings());
            }},
        {"a dialog's shade",
            [](ShownRoot &shown) {
                QMetaObject::invokeMethod(shown.root(), "openSkills", Q_ARG(QVariant, u""_s));
                ASSERT_NE(shown.waitForDialog(), nullptr);
            }},
    };
    const QString controls[] = {u"settingsButton"_s, u"addProjectButton"_s, u"status-row-fake"_s, u"projectLabel"_s};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        finishOnboarding(world);
        openProject(world, u"shop"_s);
        ShownRoot shown(world);
        ASSERT_TRUE(shown.ok());
        // Each control is hovered as long as nothing covers it.
        for (const QString &name : controls) {
            QQuickItem *control = shown.waitFor(name);
            ASSERT_NE(control, nullptr) << name.toStdString();
            ASSERT_NE(tipOf(control), nullptr) << name.toStdString();
            hover(control);
            EXPECT_TRUE(hovered(control)) << name.toStdString() << " is not hovered uncovered";
        }
        hover(shown.root(), QPointF(shown.window().width() - 5, shown.window().height() / 2.0));

        c.cover(shown);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(waitUntilStill(shown.window()));
        for (const QString &name : controls) {
            QQuickItem *control = findItem(shown.home(), name);
            hover(control);
            EXPECT_FALSE(hovered(control)) << name.toStdString() << " is hovered through " << c.name;
        }
    }
}

TEST(RootLayers, ATooltipGoesWhenItsControlOpensAMenu)
{
    ViewWorld world;
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    QQuickItem *chip = shown.waitFor(u"provider-picker"_s);
    ASSERT_NE(chip, nullptr);
    QQuickItem *tip = tipOf(chip);
    ASSERT_NE(tip, nullptr);
    hover(chip, {10, 10});
    ASSERT_TRUE(spinUntil([&] { return tip->property("shown").toBool(); })) << "the chip's tooltip never showed";

    // The pointer stays on the chip; the menu below it is not covered.
    click(chip, {10, 10});
    QQuickItem *auto_ = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        auto_ = findShown(shown.window().contentItem(), u"picker-row-auto"_s);
        return auto_ != nullptr;
    }));
    ASSERT_TRUE(waitUntilOpen(auto_));
    EXPECT_TRUE(spinUntil([&] { return !tip->property("shown").toBool(); })) << "the tooltip covers the menu";

    // It comes back only when the pointer leaves and returns.
    shown.key(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return visiblePopups(shown.window()).isEmpty(); }));
    hover(shown.root(), QPointF(shown.window().width() / 2.0, shown.window().height() / 2.0));
    hover(chip, {10, 10});
    EXPECT_TRUE(spinUntil([&] { return tip->property("shown").toBool(); })) << "the tooltip never came back";
}

} // namespace
