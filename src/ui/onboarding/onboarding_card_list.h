#pragma once
// The agent cards of the onboarding as a list model. New cards for the same agents change only
// the cards that differ, so a finished check redraws one card and the others keep their spinner;
// a card checked again keeps what it showed until the answer comes (cardDuringCheck).

#include "ui/onboarding/onboarding_rules.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace varnel {

class OnboardingCardList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The onboarding model's cards")
public:
    enum Role {
        AgentIdRole = Qt::UserRole + 1,
        NameRole,
        // The state's member name ("loginRequired").
        StateRole,
        DescriptionRole,
        // A check runs: the card shows a spinner instead of its badge.
        SpinningRole,
        ReadyRole,
        BadgeTextRole,
        // Both "" when the card has no command block.
        CommandLabelRole,
        CommandRole,
        PlanWarningRole,
        // "" when the card has no connect button.
        ConnectTextRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void update(std::vector<OnboardingCard> cards);
    [[nodiscard]] const std::vector<OnboardingCard> &cards() const { return m_cards; }

private:
    std::vector<OnboardingCard> m_cards;
};

} // namespace varnel
