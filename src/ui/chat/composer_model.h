#pragma once
// The rules behind the composer bar: whether the text can be sent, what the round button shows
// and does, the field's hint, the status line, and what each key does. The bar's QML forwards
// its keys and taps here and answers the signals; it holds no rule of its own.

#include "ui/chat/composer_keys.h"
#include "ui/chat/composer_status.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

// Send when the trimmed text is not empty, the composer is enabled and no reply streams.
[[nodiscard]] bool composerCanSend(const QString &text, bool enabled, bool streaming);

class ComposerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Given by the bar.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY inputsChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY inputsChanged)
    Q_PROPERTY(bool streaming READ streaming WRITE setStreaming NOTIFY inputsChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen WRITE setMenuOpen NOTIFY inputsChanged)
    Q_PROPERTY(QString agentName READ agentName WRITE setAgentName NOTIFY inputsChanged)
    // Empty: none.
    Q_PROPERTY(QString statusOverride READ statusOverride WRITE setStatusOverride NOTIFY inputsChanged)

    // What the bar draws.
    Q_PROPERTY(bool canSend READ canSend NOTIFY inputsChanged)
    Q_PROPERTY(ButtonMode buttonMode READ buttonMode NOTIFY inputsChanged)
    Q_PROPERTY(QString buttonTooltip READ buttonTooltip NOTIFY inputsChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY inputsChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY inputsChanged)
    Q_PROPERTY(bool statusWarning READ statusWarning NOTIFY inputsChanged)

public:
    enum class ButtonMode {
        // A reply streams: the stop button, always active.
        Stop,
        // The send button, active.
        Send,
        // The send button, inactive.
        SendInactive,
    };
    Q_ENUM(ButtonMode)

    explicit ComposerModel(QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool streaming() const { return m_streaming; }
    void setStreaming(bool streaming);
    [[nodiscard]] bool menuOpen() const { return m_menuOpen; }
    void setMenuOpen(bool open);
    [[nodiscard]] QString agentName() const { return m_agentName; }
    void setAgentName(const QString &name);
    [[nodiscard]] QString statusOverride() const { return m_statusOverride; }
    void setStatusOverride(const QString &text);

    [[nodiscard]] bool canSend() const;
    [[nodiscard]] ButtonMode buttonMode() const;
    [[nodiscard]] QString buttonTooltip() const;
    [[nodiscard]] QString hint() const;
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] bool statusWarning() const;

    // A key pressed in the field: emits the bound action and answers whether the key was bound
    // (a bound key never reaches the field, so arrows leave the caret alone while the menu is open).
    Q_INVOKABLE bool handleKey(int key, int modifiers);
    // A tap on the round button: stop while a reply streams, send when sending is available.
    Q_INVOKABLE void tapButton();

Q_SIGNALS:
    void inputsChanged();
    void moveMenuRequested(int delta);
    void pickRequested();
    void closeMenuRequested();
    // Enter, also while a reply streams and for empty text: the receiver decides what runs.
    void sendRequested();
    void stopRequested();

private:
    template<typename T>
    void assign(T &member, const T &value);
    [[nodiscard]] ComposerStatusLine statusLine() const;

    QString m_text;
    bool m_enabled = true;
    bool m_streaming = false;
    bool m_menuOpen = false;
    QString m_agentName;
    QString m_statusOverride;
};

} // namespace varnel
