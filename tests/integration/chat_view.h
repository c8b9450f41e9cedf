#pragma once
// A chat as a view holds it: watches the chat's controller, starts its operations without
// waiting (as a button does) and sees every state and every live text it publishes.

#include "integration_world.h"

#include "app/chat/chat_controller.h"
#include "app/chat/chat_state.h"
#include "models/chat_message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace integration_testing {

using namespace std::chrono_literals;

class ChatView
{
public:
    // Watches the controller of the chat and waits until its first load is done.
    ChatView(World &world, QString chatId);
    ~ChatView();

    [[nodiscard]] varnel::ChatController &controller() const { return *m_watch.get(); }
    [[nodiscard]] const varnel::ChatState &state() const { return controller().state(); }
    [[nodiscard]] const QString &chatId() const { return m_chatId; }

    // The composer's send: starts the turn and waits until it has begun.
    void send(const QString &text);
    // Spins until no turn runs or waits; false when the turn did not end in time.
    [[nodiscard]] bool waitIdle(std::chrono::milliseconds timeout = 30s) const;
    // Spins until the turn waits for a reset.
    [[nodiscard]] bool waitQueued(std::chrono::milliseconds timeout = 30s) const;
    [[nodiscard]] bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 30s) const;

    // Every live text published since the view opened, in order.
    [[nodiscard]] const QStringList &liveTexts() const { return *m_liveTexts; }

    // The shown messages of a role, by content.
    [[nodiscard]] QStringList shown(varnel::MessageRole role) const;
    // The chat's rows as they are stored.
    [[nodiscard]] QList<varnel::ChatMessage> stored() const;

    // Lets go of the controller, as a view that closes.
    void close();

private:
    World &m_world;
    QString m_chatId;
    varnel::Watch<varnel::ChatController> m_watch;
    std::shared_ptr<QStringList> m_liveTexts;
    QMetaObject::Connection m_liveConnection;
};

// The contents of the messages of a role.
[[nodiscard]] QStringList contentsOf(const QList<varnel::ChatMessage> &messages, varnel::MessageRole role);

} // namespace integration_testing
