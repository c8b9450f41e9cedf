/*
 * Keeps a picker's chip and menu rows in step with one chat, the provider registry and the agents'
 * statuses. start watches all three: a chat change goes through readChat, which copies only the
 * fields the picker draws into m_view and calls update only when they differ, while registry and
 * status changes call update directly. update rebuilds the chip and the rows through pickerChip
 * and pickerMenuRows and emits each change signal only when that value differs. choose acts only
 * on rows the menu last held, and setModel hands the dialog's answer to the chat controller.
 */
#include "ui/chat/provider_picker_model.h"

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/provider_statuses_controller.h"
#include "ui/status/provider_state_text.h"

#include <QVariantMap>

namespace varnel {

namespace {

// The strings are the "kind" values QML reads from menuRows; a value outside the four cases yields
// an empty string.
QString kindName(PickerMenuRow::Kind kind)
{
    switch (kind) {
    case PickerMenuRow::Kind::autoMode:
        return QStringLiteral("auto");
    case PickerMenuRow::Kind::divider:
        return QStringLiteral("divider");
    case PickerMenuRow::Kind::agent:
        return QStringLiteral("agent");
    case PickerMenuRow::Kind::model:
        return QStringLiteral("model");
    }
    return {};
}

} // namespace

ProviderPickerModel::ProviderPickerModel(QObject *parent)
    : ChatViewModel(parent)
{ }

ProviderPickerModel::~ProviderPickerModel() = default;

void ProviderPickerModel::start()
{
    // With the view cleared, the readChat at the end always finds a difference and draws, also
    // when start runs again.
    m_view.reset();
    m_chat = scope()->watch(chatControllerProvider, chatId(), [this] { readChat(); });
    m_registry = scope()->watch(providerRegistryProvider, [this] { update(); });
    m_statuses = scope()->watch(providerStatusesProvider, [this] { update(); });
    readChat();
}

void ProviderPickerModel::readChat()
{
    const auto chat = m_chat.get();
    // Without a controller the view stays unset, and update then draws nothing.
    if (!chat)
        return;
    const ChatState &state = chat->state();
    ChatView view {
        state.activeProviderId, state.activeProviderName, state.pinnedProviderId, state.isStreaming, state.chatModels};
    if (m_view == view)
        return;
    m_view = std::move(view);
    update();
}

ChatState ProviderPickerModel::chatState() const
{
    // Only the five viewed fields are filled; the rest keep their defaults, and with no view the
    // whole state is default.
    ChatState state;
    if (m_view) {
        state.activeProviderId = m_view->activeProviderId;
        state.activeProviderName = m_view->activeProviderName;
        state.pinnedProviderId = m_view->pinnedProviderId;
        state.isStreaming = m_view->isStreaming;
        state.chatModels = m_view->chatModels;
    }
    return state;
}

void ProviderPickerModel::update()
{
    const auto registry = m_registry.get();
    const auto statuses = m_statuses.get();
    // Until all three are known nothing is drawn; a later watch callback or readChat fills in.
    if (!registry || !statuses || !m_view)
        return;
    const ChatState chat = chatState();
    PickerChip chip = pickerChip(*registry, chat);
    if (!(chip == m_chip)) {
        m_chip = std::move(chip);
        Q_EMIT chipChanged();
    }
    std::vector<PickerMenuRow> rows = pickerMenuRows(*registry, statuses->state(), chat);
    if (rows != m_rows) {
        m_rows = std::move(rows);
        Q_EMIT menuRowsChanged();
    }
}

QVariantList ProviderPickerModel::menuRows() const
{
    QVariantList rows;
    for (const PickerMenuRow &row : m_rows) {
        rows.append(QVariantMap {
            {QStringLiteral("kind"), kindName(row.kind)},
            {QStringLiteral("value"), row.value},
            {QStringLiteral("text"), row.text},
            {QStringLiteral("selectable"), row.selectable},
            {QStringLiteral("bold"), row.bold},
            {QStringLiteral("checked"), row.checked},
            {QStringLiteral("agentId"), row.agentId},
            {QStringLiteral("state"), row.state ? providerStateName(*row.state) : QString()},
            {QStringLiteral("statusText"), row.statusText},
            {QStringLiteral("pin"), row.pin},
            {QStringLiteral("trailing"), row.trailing},
        });
    }
    return rows;
}

void ProviderPickerModel::choose(const QString &value)
{
    const auto chat = m_chat.get();
    // While the chip is disabled every choice is ignored, the model row included.
    if (!chat || !m_chip.enabled || value.isEmpty())
        return;
    // Matching only selectable rows means dividers and values the menu no longer holds do nothing.
    const auto row = std::find_if(m_rows.cbegin(), m_rows.cend(),
        [&](const PickerMenuRow &candidate) { return candidate.selectable && candidate.value == value; });
    if (row == m_rows.cend())
        return;
    switch (row->kind) {
    case PickerMenuRow::Kind::autoMode:
        keepIn(scope(), chat->selectProvider(std::nullopt));
        break;
    case PickerMenuRow::Kind::agent:
        keepIn(scope(), chat->selectProvider(row->agentId));
        break;
    case PickerMenuRow::Kind::model:
        // QMap::value gives an empty string when the chat has no model for the agent.
        Q_EMIT modelDialogRequested(row->agentId, chat->state().chatModels.value(row->agentId));
        break;
    case PickerMenuRow::Kind::divider:
        break;
    }
}

void ProviderPickerModel::setModel(const QString &agentId, const QString &model)
{
    const auto chat = m_chat.get();
    if (!chat || agentId.isEmpty())
        return;
    // The dialog has checked the name; what the controller could still refuse (an agent removed
    // meanwhile) leaves the chip as it was, which is all the picker shows.
    keepIn(scope(), [](std::shared_ptr<ChatController> controller, QString id, QString name) -> QCoro::Task<> {
        co_await controller->setModel(std::move(id), std::move(name));
    }(chat, agentId, model));
}

} // namespace varnel
