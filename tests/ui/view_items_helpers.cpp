/*
 * Finds, inspects and drives QML items for view tests. Every search walks childItems depth-first
 * from a root, so a popup's contents are reached through the window's overlay. A window counts as
 * still when its visible popups are past their transitions, nothing is incubating, no message body
 * is filling and no polish is pending. The waits spin the event loop on these checks until a
 * timeout. Clicks and hovers send QTest mouse events at scene points mapped from the item.
 */
#include "ui/view_items.h"

#include "harness/async_helpers.h"
#include "ui/chat/message_body_view.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace view_testing {

// The search is pre-order: the root is tested before its children, and each child's whole subtree
// before the next child. That is the tree order every finder answers in.
QQuickItem *findItemIf(QQuickItem *root, const std::function<bool(QQuickItem *)> &accept)
{
    if (!root)
        return nullptr;
    if (accept(root))
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItemIf(child, accept))
            return found;
    }
    return nullptr;
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    return findItemIf(root, [&name](QQuickItem *item) { return item->objectName() == name; });
}

// Walks from the item up through its parent items, and any hidden or fully transparent one hides
// it. A null item skips the loop and gets false.
bool isShown(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.0)
            return false;
    }
    return item != nullptr;
}

QQuickItem *findShown(QQuickItem *root, const QString &name)
{
    return findItemIf(root, [&name](QQuickItem *item) { return item->objectName() == name && isShown(item); });
}

QList<QQuickItem *> findAllShown(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    (void)findItemIf(root, [&](QQuickItem *item) {
        if (item->objectName() == name && isShown(item))
            found.append(item);
        return false;
    });
    return found;
}

bool shows(QQuickItem *root, const QString &text)
{
    const QStringList texts = visibleTexts(root);
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &shown) { return shown.contains(text); });
}

// Climbs to the popup's own item and answers that item's QObject parent, the popup. An item
// outside any popup climbs to the top and gets null.
QObject *popupOf(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->inherits("QQuickPopupItem") && at->parent() && at->parent()->inherits("QQuickPopup"))
            return at->parent();
    }
    return nullptr;
}

QList<QObject *> visiblePopups(QQuickWindow &window)
{
    QList<QObject *> found;
    // A popup's item lives in the window's overlay, a child of its content item.
    const auto layers = window.contentItem()->childItems();
    for (const QQuickItem *layer : layers) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        const auto items = layer->childItems();
        for (const QQuickItem *item : items) {
            // Overlay children that belong to no popup give null and are skipped. A popup that is
            // entering or leaving still reads visible true.
            QObject *popup = popupOf(item);
            if (popup && popup->property("visible").toBool())
                found.append(popup);
        }
    }
    return found;
}

namespace {

// Shown and past its enter transition; a popup on its way out is visible but no longer opened.
bool settledPopup(const QObject *popup)
{
    // A hidden popup counts as settled too. Only one that is visible but not yet, or no longer,
    // opened keeps the window from being still.
    return !popup->property("visible").toBool() || popup->property("opened").toBool();
}

bool nothingIncubating(QQuickWindow &window)
{
    const auto items = window.contentItem()->childItems();
    for (const QQuickItem *item : items) {
        // Only the first top-level item that has a QML engine is asked, and its engine's
        // incubation controller stands for the whole window. No engine, or no controller, counts
        // as nothing incubating.
        if (QQmlEngine *engine = qmlEngine(item)) {
            const QQmlIncubationController *controller = engine->incubationController();
            return !controller || controller->incubatingObjectCount() == 0;
        }
    }
    return true;
}

// No message body is still putting its text in: a long one goes in over the frames after it shows.
bool nothingFilling(QQuickWindow &window)
{
    return !findItemIf(window.contentItem(), [](QQuickItem *item) {
        // Looks for a MessageBodyView held as a direct child of any item in the window.
        const auto *view = item->findChild<varnel::MessageBodyView *>(QString(), Qt::FindDirectChildrenOnly);
        return view && view->filling();
    });
}

} // namespace

bool waitUntilOpen(const QQuickItem *itemInPopup, std::chrono::milliseconds timeout)
{
    // Held as a QPointer, so a popup destroyed during the wait reads as null and the check answers
    // false without touching it.
    const QPointer<QObject> popup = popupOf(itemInPopup);
    if (!popup)
        return false;
    QQuickWindow *window = itemInPopup->window();
    return testing_support::spinUntil(
        [&] {
            // The window must also have no polish pending, so the popup's rows have been laid out
            // since it opened.
            return popup && popup->property("opened").toBool() && window && !QQuickTest::qIsPolishScheduled(window);
        },
        timeout);
}

bool waitForOpenPopup(QQuickWindow &window, std::chrono::milliseconds timeout)
{
    return testing_support::spinUntil([&] { return !visiblePopups(window).isEmpty() && isStill(window); }, timeout);
}

bool isStill(QQuickWindow &window)
{
    const QList<QObject *> popups = visiblePopups(window);
    return std::all_of(popups.cbegin(), popups.cend(), settledPopup) && nothingIncubating(window)
        && nothingFilling(window) && !QQuickTest::qIsPolishScheduled(&window);
}

bool waitUntilStill(QQuickWindow &window, std::chrono::milliseconds timeout)
{
    // What was put off to the event loop (a row kept in place, a list asked to move) comes first.
    return testing_support::letQueuedCallsRun(timeout)
        && testing_support::spinUntil([&] { return isStill(window); }, timeout);
}

// Grabbing makes the window polish, sync and render at once, so item geometry matches what was
// drawn.
void drawNow(QQuickWindow &window)
{
    (void)window.grabWindow();
}

FrameCount::FrameCount(QQuickWindow &window)
{
    m_sinceLast.start();
    // With the window as context, the lambda stops with the window. Each swapped frame counts and
    // restarts the quiet timer.
    m_counting = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
        ++m_frames;
        m_sinceLast.restart();
    });
}

FrameCount::~FrameCount()
{
    // Disconnecting keeps a window that outlives the counter from calling into a destroyed object.
    QObject::disconnect(m_counting);
}

bool FrameCount::waitUntilResting(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout)
{
    // The quiet counts from now: a frame drawn before the wait says nothing of what runs now.
    m_sinceLast.restart();
    // With quiet at 200 ms, a frame drawn 150 ms into the wait restarts the timer, so the earliest
    // true answer comes at 350 ms.
    return testing_support::spinUntil([&] { return m_sinceLast.elapsed() >= quiet.count(); }, timeout);
}

void click(QQuickItem *item, QPointF at)
{
    ASSERT_NE(item, nullptr) << "nothing to click";
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, item->mapToScene(at).toPoint());
}

void click(QQuickItem *item)
{
    ASSERT_NE(item, nullptr) << "nothing to click";
    click(item, QPointF(item->width() / 2, item->height() / 2));
}

void hover(QQuickItem *item, QPointF at)
{
    ASSERT_NE(item, nullptr) << "nothing to point at";
    const QPoint point = item->mapToScene(at).toPoint();
    // The first move lands 3 pixels up and to the left, so the pointer changes position before
    // reaching the point and the item sees it arrive.
    QTest::mouseMove(item->window(), point - QPoint(3, 3));
    QTest::mouseMove(item->window(), point);
}

void hover(QQuickItem *item)
{
    ASSERT_NE(item, nullptr) << "nothing to point at";
    hover(item, QPointF(item->width() / 2, item->height() / 2));
}

ShownView::ShownView(ViewWorld &world, const QUrl &qml, const QVariantMap &properties, QSize size)
{
    m_object = world.create(qml, properties);
    m_root = qobject_cast<QQuickItem *>(m_object.get());
    // When creation failed or the object is not an item, ok() is false and the window is never
    // shown.
    if (!m_root)
        return;
    m_window.resize(size);
    m_root->setParentItem(m_window.contentItem());
    m_root->setSize(QSizeF(size));
    m_window.show();
    // Activation is asked for only once the window is exposed, so press and type reach a window
    // able to take keys.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_window.requestActivate();
}

void ShownView::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(&m_window, key, modifiers);
}

void ShownView::type(const QString &text)
{
    // Each character goes as its own key click through its Latin-1 code.
    for (const QChar c : text)
        QTest::keyClick(&m_window, c.toLatin1());
}

// m_window is declared last, so it is destroyed first. Detaching the root beforehand leaves the
// item to m_object alone.
ShownView::~ShownView()
{
    // The window goes before the component: take the item out of it first.
    if (m_root)
        m_root->setParentItem(nullptr);
}

} // namespace view_testing
