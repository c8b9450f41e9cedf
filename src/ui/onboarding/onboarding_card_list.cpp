/*
 * Serves each onboarding card's fields to QML by role. update() compares the new cards with the
 * held ones by agent id, position by position. A different set of agents resets the model; the
 * same agents emit dataChanged only for the rows that differ.
 */
#include "ui/onboarding/onboarding_card_list.h"

#include "ui/status/provider_state_text.h"

#include <algorithm>

namespace varnel {

int OnboardingCardList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant OnboardingCardList::data(const QModelIndex &index, int role) const
{
    // Indexes from another model or out of range are refused before m_cards is read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const OnboardingCard &card = m_cards[size_t(index.row())];
    switch (role) {
    case AgentIdRole:
        return card.agentId;
    case NameRole:
        return card.name;
    case StateRole:
        return providerStateName(card.state);
    case DescriptionRole:
        return card.description;
    case SpinningRole:
        return card.state == ProviderState::checking;
    case ReadyRole:
        return card.state == ProviderState::connected;
    case BadgeTextRole:
        return card.badgeText;
    case CommandLabelRole:
        return card.commandLabel;
    case CommandRole:
        return card.command;
    case PlanWarningRole:
        return card.planWarning;
    case ConnectTextRole:
        return card.connectText;
    default:
        return {};
    }
}

QHash<int, QByteArray> OnboardingCardList::roleNames() const
{
    return {{AgentIdRole, "agentId"}, {NameRole, "name"}, {StateRole, "state"}, {DescriptionRole, "description"},
        {SpinningRole, "spinning"}, {ReadyRole, "ready"}, {BadgeTextRole, "badgeText"},
        {CommandLabelRole, "commandLabel"}, {CommandRole, "command"}, {PlanWarningRole, "planWarning"},
        {ConnectTextRole, "connectText"}};
}

void OnboardingCardList::update(std::vector<OnboardingCard> cards)
{
    // A reordered, added or removed agent counts as different, even if the other ids match.
    const bool sameAgents = cards.size() == m_cards.size()
        && std::equal(cards.begin(), cards.end(), m_cards.begin(),
            [](const OnboardingCard &a, const OnboardingCard &b) { return a.agentId == b.agentId; });
    if (!sameAgents) {
        // A reset makes views rebuild every delegate, so it is kept for a change of agents.
        beginResetModel();
        m_cards = std::move(cards);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < cards.size(); ++i) {
        // The comparison uses the result of cardDuringCheck, so a card that ends up equal emits
        // nothing.
        cards[i] = cardDuringCheck(std::move(cards[i]), m_cards[i]);
        if (cards[i] == m_cards[i])
            continue;
        m_cards[i] = std::move(cards[i]);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

} // namespace varnel
