#include "ui/chat/body_page.h"

namespace varnel {

BodyPage::BodyPage(QQuickItem *parent)
    : QQuickItem(parent)
{
    // The text view and the tables' lines take their sight from the page, and the page its own
    // from the list it is in.
    setFlag(ItemIsViewport, true);
    setFlag(ItemObservesViewport, true);
}

void BodyPage::setView(MessageBodyView *view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT viewChanged();
}

QRectF BodyPage::clipRect() const
{
    QRectF sight = QQuickItem::clipRect();
    if (m_view && !sight.isEmpty())
        sight.setTop(std::min(sight.top(), m_view->drawnFrom(sight.top())));
    return sight;
}

} // namespace varnel
