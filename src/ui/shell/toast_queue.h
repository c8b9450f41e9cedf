#pragma once
// The QML singleton Toasts: the short floating messages of the window. show() replaces the toast
// shown now; enqueue() waits until the toasts before it have had their time. A ToastHost in the
// window draws `current`; with no host the texts still come and go.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <deque>

class QQmlEngine;
class QJSEngine;

namespace varnel {

class ToastQueue : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Toasts)
    QML_SINGLETON
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(bool showing READ showing NOTIFY currentChanged)

public:
    static constexpr int shortDuration = 2000;
    static constexpr int normalDuration = 3000;

    // No default constructor: QML would then make a queue of its own instead of calling create().
    explicit ToastQueue(QObject *parent);
    static ToastQueue *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    [[nodiscard]] QString current() const { return m_current; }
    [[nodiscard]] bool showing() const { return m_showing; }
    // How long the toast shown now stays, in milliseconds; 0 when none is shown.
    [[nodiscard]] int currentDuration() const { return m_showing ? m_currentDuration : 0; }
    [[nodiscard]] int waiting() const { return int(m_waiting.size()); }

    // Hides the toast shown now and shows the text at once; waiting toasts follow it.
    Q_INVOKABLE void show(const QString &text, int durationMs = normalDuration);
    // Shows the text after the toasts shown and waiting now.
    Q_INVOKABLE void enqueue(const QString &text, int durationMs = shortDuration);
    // Hides the toast shown now; the next waiting one follows.
    Q_INVOKABLE void hideCurrent();
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void currentChanged();

private:
    struct Toast {
        QString text;
        int durationMs;
    };
    void showNext();

    QString m_current;
    bool m_showing = false;
    int m_currentDuration = 0;
    std::deque<Toast> m_waiting;
    QTimer m_timer;
};

} // namespace varnel
