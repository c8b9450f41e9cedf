#pragma once
// The text of the reply that is streaming, for the one body that shows it. The controller holds the
// reply in blocks; the body reads one text. Up to one block that is a share of the controller's own
// block; past it the feed keeps a text of its own, to which each flush adds only what arrived.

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
    // Brings the text up to the controller's shown reply.
    void follow() const;

    QPointer<ChatController> m_controller;
    std::function<const QString &()> m_read;
    // The controller's text as of the last flush, or read since when its length changed.
    mutable QString m_text;
    // The first block of the reply the text was made from, past one block: a text of the same
    // attempt starts with that very block, so the text only needs what came after it.
    mutable QString m_firstBlock;
};

} // namespace varnel
