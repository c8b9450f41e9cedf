#pragma once
// The page a message body's text view is drawn on. A long body's text view draws only what is in
// sight, and the sight it asks for is this page's: the real one, reaching up to the start of a
// table, code box or quote that its top cuts through. Qt's text view passes the blocks of a frame
// over when it began drawing after the frame's start, so a table half scrolled out at the top
// would show its lines and none of its text.

#include "ui/chat/message_body_view.h"

#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class BodyPage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The body whose text the page holds, in its document's coordinates.
    Q_PROPERTY(varnel::MessageBodyView *view READ view WRITE setView NOTIFY viewChanged)
public:
    explicit BodyPage(QQuickItem *parent = nullptr);

    [[nodiscard]] MessageBodyView *view() const { return m_view; }
    void setView(MessageBodyView *view);

    [[nodiscard]] QRectF clipRect() const override;

Q_SIGNALS:
    void viewChanged();

private:
    QPointer<MessageBodyView> m_view;
};

} // namespace varnel
