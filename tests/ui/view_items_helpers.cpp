#include "ui/view_items.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace view_testing {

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
    if (!m_root)
        return;
    m_window.resize(size);
    m_root->setParentItem(m_window.contentItem());
    m_root->setSize(QSizeF(size));
    m_window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_window.requestActivate();
}

void ShownView::press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(&m_window, key, modifiers);
}

void ShownView::type(const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&m_window, c.toLatin1());
}

ShownView::~ShownView()
{
    // The window goes before the component: take the item out of it first.
    if (m_root)
        m_root->setParentItem(nullptr);
}

} // namespace view_testing
