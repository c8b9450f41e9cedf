#pragma once
// The agent picker's view of one chat: the chip and the menu rows, from the chat's agent,
// pin, model choices and streaming flag, the registry and the agents' statuses. Its operations
// are the chat controller's: choose(value) pins an agent or returns to Auto; the model row asks
// the view for the chat-model dialog (modelDialogRequested), whose answer goes to setModel.
//   ProviderPickerModel { scope: App.scope; chatId: pane.chatId }
// menuRows: [{kind ("auto", "divider", "agent", "model"), value, text, selectable, bold, checked,
//             agentId, state ("" for no status yet), statusText, pin, trailing}]

#include "app/scope/app_scope.h"
#include "ui/chat/provider_picker_menu.h"
#include "ui/shell/chat_view_model.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class ChatController;
class ProviderStatusesController;

class ProviderPickerModel : public varnel::ChatViewModel
{
    Q_OBJECT
    QML_ELEMENT

    // The chip.
    Q_PROPERTY(QString agentId READ agentId NOTIFY chipChanged)
    Q_PROPERTY(QString name READ name NOTIFY chipChanged)
    Q_PROPERTY(bool pinned READ pinned NOTIFY chipChanged)
    // "" when there is no model label.
    Q_PROPERTY(QString modelLabel READ modelLabel NOTIFY chipChanged)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY chipChanged)
    Q_PROPERTY(bool canOpen READ canOpen NOTIFY chipChanged)
    Q_PROPERTY(QVariantList menuRows READ menuRows NOTIFY menuRowsChanged)

public:
    explicit ProviderPickerModel(QObject *parent = nullptr);
    ~ProviderPickerModel() override;

    [[nodiscard]] QString agentId() const { return m_chip.agentId; }
    [[nodiscard]] QString name() const { return m_chip.name; }
    [[nodiscard]] bool pinned() const { return m_chip.pinned; }
    [[nodiscard]] QString modelLabel() const { return m_chip.modelLabel.value_or(QString()); }
    [[nodiscard]] QString tooltip() const { return m_chip.tooltip; }
    [[nodiscard]] bool canOpen() const { return m_chip.enabled; }
    [[nodiscard]] QVariantList menuRows() const;
    [[nodiscard]] const std::vector<PickerMenuRow> &rows() const { return m_rows; }

    // A menu row's value: "__auto__" returns to Auto, an agent id pins that agent, "__model__"
    // asks for the model dialog. Values that are no selectable row, and any choice while a
    // reply streams, do nothing.
    Q_INVOKABLE void choose(const QString &value);
    // The model dialog's answer for the agent, "" meaning its default; stored as given.
    Q_INVOKABLE void setModel(const QString &agentId, const QString &model);

Q_SIGNALS:
    void chipChanged();
    void menuRowsChanged();
    // Open the chat-model dialog for the agent with the chat's model for it ("" for none).
    void modelDialogRequested(const QString &agentId, const QString &currentModel);

private:
    // The values of the chat's state the picker draws from; a change of anything else in the
    // chat redraws nothing.
    struct ChatView {
        QString activeProviderId;
        QString activeProviderName;
        std::optional<QString> pinnedProviderId;
        bool isStreaming = false;
        QMap<QString, QString> chatModels;

        bool operator==(const ChatView &) const = default;
    };

    void start() override;
    void readChat();
    void update();
    [[nodiscard]] ChatState chatState() const;

    Watch<ChatController> m_chat;
    Watch<ProviderRegistry> m_registry;
    Watch<ProviderStatusesController> m_statuses;
    std::optional<ChatView> m_view;
    PickerChip m_chip;
    std::vector<PickerMenuRow> m_rows;
};

} // namespace varnel
