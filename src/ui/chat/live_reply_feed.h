#pragma once
// The text of the reply that is streaming, for the one body that shows it. The controller holds the
// reply in blocks; the feed joins them once per flush. Up to one block the join is a share of the
// controller's own block, past it a copy that the next flush replaces.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace varnel {

class ChatController;

class LiveReplyFeed : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The message list gives its live reply's feed.")
public:
    explicit LiveReplyFeed(QObject *parent = nullptr);

    // The controller whose streaming text this is; not owned. None: the text is empty.
    void setController(ChatController *controller);
    // Where the text is read instead of a controller (benchmarks and tests of the view alone); the
    // text it answers must stay in place until the next announce.
    void setSource(std::function<const QString &()> read);
    // The shown text of the live reply, valid until the next flush; empty without a controller.
    [[nodiscard]] const QString &text() const;
    // Tells the body that the text changed.
    void announce();

Q_SIGNALS:
    // A flush: the text grew, or a new attempt's text started.
    void textChanged();

private:
    QPointer<ChatController> m_controller;
    std::function<const QString &()> m_read;
    // The controller's text as of the last flush, or read since when its length changed.
    mutable QString m_text;
};

} // namespace varnel
