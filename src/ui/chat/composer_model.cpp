/*
 * Holds the bar's inputs as properties whose setters share one inputsChanged signal, emitted only
 * on a real change, so every derived property re-evaluates together. Key presses pass through
 * composerKeyAction and taps through buttonMode, and both end in request signals that the bar
 * answers. The status line comes from composerStatusLine, with an empty override counting as none.
 */
#include "ui/chat/composer_model.h"

#include "ui/chat/composer_status.h"

namespace varnel {

bool composerCanSend(const QString &text, bool enabled, bool streaming)
{
    // Text of spaces alone is never sendable, even when enabled and idle.
    return enabled && !streaming && !text.trimmed().isEmpty();
}

ComposerModel::ComposerModel(QObject *parent)
    : QObject(parent)
{ }

template<typename T>
void ComposerModel::assign(T &member, const T &value)
{
    // Equal values return early, so re-setting an input does not re-evaluate every derived
    // property.
    if (member == value)
        return;
    member = value;
    Q_EMIT inputsChanged();
}

void ComposerModel::setText(const QString &text)
{
    assign(m_text, text);
}

void ComposerModel::setEnabled(bool enabled)
{
    assign(m_enabled, enabled);
}

void ComposerModel::setStreaming(bool streaming)
{
    assign(m_streaming, streaming);
}

void ComposerModel::setMenuOpen(bool open)
{
    assign(m_menuOpen, open);
}

void ComposerModel::setAgentName(const QString &name)
{
    assign(m_agentName, name);
}

void ComposerModel::setStatusOverride(const QString &text)
{
    assign(m_statusOverride, text);
}

bool ComposerModel::canSend() const
{
    return composerCanSend(m_text, m_enabled, m_streaming);
}

ComposerModel::ButtonMode ComposerModel::buttonMode() const
{
    // Stop is checked first because canSend is always false while streaming.
    if (m_streaming)
        return ButtonMode::Stop;
    return canSend() ? ButtonMode::Send : ButtonMode::SendInactive;
}

QString ComposerModel::buttonTooltip() const
{
    return m_streaming ? QStringLiteral("Stop") : QStringLiteral("Send");
}

QString ComposerModel::hint() const
{
    // An empty agent name leaves "Message " with a trailing space.
    return QStringLiteral("Message %1").arg(m_agentName);
}

ComposerStatusLine ComposerModel::statusLine() const
{
    // An empty override maps to nullopt, so only a non-empty override takes over the line.
    return composerStatusLine(
        m_statusOverride.isEmpty() ? std::nullopt : std::optional(m_statusOverride), m_streaming, m_agentName);
}

QString ComposerModel::statusText() const
{
    return statusLine().text;
}

bool ComposerModel::statusWarning() const
{
    return statusLine().tone == ComposerStatusTone::warning;
}

bool ComposerModel::handleKey(int key, int modifiers)
{
    // QML passes the modifiers as an int, so they are cast back to flags here.
    switch (composerKeyAction(key, Qt::KeyboardModifiers(modifiers), m_menuOpen, m_enabled)) {
    case ComposerKeyAction::none:
        return false;
    case ComposerKeyAction::swallow:
        return true;
    case ComposerKeyAction::moveDown:
        Q_EMIT moveMenuRequested(1);
        return true;
    case ComposerKeyAction::moveUp:
        Q_EMIT moveMenuRequested(-1);
        return true;
    case ComposerKeyAction::pick:
        Q_EMIT pickRequested();
        return true;
    case ComposerKeyAction::closeMenu:
        Q_EMIT closeMenuRequested();
        return true;
    case ComposerKeyAction::send:
        Q_EMIT sendRequested();
        return true;
    }
    // Reached only for a value outside the enum; the key is then left to the field.
    return false;
}

void ComposerModel::tapButton()
{
    switch (buttonMode()) {
    case ButtonMode::Stop:
        Q_EMIT stopRequested();
        break;
    case ButtonMode::Send:
        Q_EMIT sendRequested();
        break;
    // An inactive button ignores the tap.
    case ButtonMode::SendInactive:
        break;
    }
}

} // namespace varnel
