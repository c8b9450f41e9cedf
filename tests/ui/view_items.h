#pragma once
// Finding and touching the items of a view under test. The item tree is searched, not the object
// tree: a repeater's or a list's rows are not object children of the page, and a popup's items
// live under the window's overlay (search from window->contentItem() to find them).
//
//   ShownView shown(world, QUrl("qrc:/qt/qml/Varnel/settings/SettingsScreen.qml"));
//   click(findShown(shown.window().contentItem(), "show-again"));

#include "ui/view_world.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>

namespace view_testing {

// The first item under root (root included), in tree order, that is accepted; null when none is
// or root is null.
[[nodiscard]] QQuickItem *findItemIf(QQuickItem *root, const std::function<bool(QQuickItem *)> &accept);
// The first item of that object name, shown or not.
[[nodiscard]] QQuickItem *findItem(QQuickItem *root, const QString &name);

// Whether the user can see the item: it and all its parents are visible and not fully
// transparent (what visibleTexts counts as shown).
[[nodiscard]] bool isShown(const QQuickItem *item);
// The first shown item of that object name.
[[nodiscard]] QQuickItem *findShown(QQuickItem *root, const QString &name);
// Every shown item of that object name, in tree order.
[[nodiscard]] QList<QQuickItem *> findAllShown(QQuickItem *root, const QString &name);

// Whether some visible text under root contains the text.
[[nodiscard]] bool shows(QQuickItem *root, const QString &text);

// The popup (a menu, a dialog, a tooltip) whose content holds the item, or null.
[[nodiscard]] QObject *popupOf(const QQuickItem *item);
// The popups of the window that are visible, entering and leaving ones included.
[[nodiscard]] QList<QObject *> visiblePopups(QQuickWindow &window);
// Waits until the popup that holds the item is open: shown, its enter transition over, and the
// window laid out since. False (and nothing waited for) when the item is in no popup; false too
// when it did not open in time.
[[nodiscard]] bool waitUntilOpen(
    const QQuickItem *itemInPopup, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Waits until some popup of the window is open and the window is still: what a click that opens
// a menu or a dialog waits for before it looks at the rows. False when none opened in time.
[[nodiscard]] bool waitForOpenPopup(QQuickWindow &window, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Whether the window is still: no popup on its way in or out, nothing being built in the
// background (no row incubating, no message body still putting its text in), and every item laid
// out (no polish pending).
[[nodiscard]] bool isStill(QQuickWindow &window);
// Lets the calls already queued run, then waits until the window is still: what a picture or a
// click on a row waits for after something opened, moved or changed size. False when it was not
// in time.
[[nodiscard]] bool waitUntilStill(QQuickWindow &window, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Lays the window out and draws it now, as its next frame would: the items' places are then
// the ones drawn.
void drawNow(QQuickWindow &window);

// Counts the frames a window draws from its construction on, and tells when the window rests.
class FrameCount
{
public:
    explicit FrameCount(QQuickWindow &window);
    ~FrameCount();
    FrameCount(const FrameCount &) = delete;
    FrameCount &operator=(const FrameCount &) = delete;

    [[nodiscard]] int frames() const { return m_frames; }
    void restart() { m_frames = 0; }
    // Waits until the window has drawn no frame for `quiet`: nothing animates and nothing asks for
    // a frame (a running animation draws one every few milliseconds). False when it still drew
    // within the last `quiet` once `timeout` had passed.
    [[nodiscard]] bool waitUntilResting(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

private:
    QMetaObject::Connection m_counting;
    int m_frames = 0;
    QElapsedTimer m_sinceLast;
};

// A left click at a point of the item (its own coordinates), as the user makes it.
void click(QQuickItem *item, QPointF at);
// A left click in the middle of the item.
void click(QQuickItem *item);

// The pointer comes to rest on a point of the item (the middle when none is given), arriving
// from just beside it so that the item sees it enter.
void hover(QQuickItem *item, QPointF at);
void hover(QQuickItem *item);

// A component of the world shown in a window of its own and filling it, for the pointer and the
// keys; the window is exposed and active once the constructor returns.
class ShownView
{
public:
    ShownView(ViewWorld &world, const QUrl &qml, const QVariantMap &properties = {}, QSize size = {1280, 820});
    ~ShownView();
    ShownView(const ShownView &) = delete;
    ShownView &operator=(const ShownView &) = delete;

    // The component was built.
    [[nodiscard]] bool ok() const { return m_root != nullptr; }
    [[nodiscard]] QQuickItem *root() const { return m_root; }
    [[nodiscard]] QQuickWindow &window() { return m_window; }

    // Lets the window lay out and draw what changed.
    void settle() { drawNow(m_window); }
    // A key pressed and released in the window, and plain text typed there key by key.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);

private:
    std::unique_ptr<QObject> m_object;
    QQuickItem *m_root = nullptr;
    QQuickWindow m_window;
};

} // namespace view_testing
