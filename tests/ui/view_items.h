#pragma once
// Finding and touching the items of a view under test. The item tree is searched, not the object
// tree: a repeater's or a list's rows are not object children of the page, and a popup's items
// live under the window's overlay (search from window->contentItem() to find them).
//
//   ShownView shown(world, QUrl("qrc:/qt/qml/Varnel/settings/SettingsScreen.qml"));
//   click(findShown(shown.window().contentItem(), "show-again"));

#include "ui/view_world.h"

#include <QList>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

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
    void settle() { (void)m_window.grabWindow(); }
    // A key pressed and released in the window, and plain text typed there key by key.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString &text);

private:
    std::unique_ptr<QObject> m_object;
    QQuickItem *m_root = nullptr;
    QQuickWindow m_window;
};

} // namespace view_testing
