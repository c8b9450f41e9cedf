#pragma once
// The base of the per-view models about one agent (see ScopedViewModel): the agent's id.

#include "ui/shell/scoped_view_model.h"

namespace varnel {

class AgentViewModel : public varnel::ScopedViewModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString agentId READ agentId WRITE setAgentId NOTIFY agentIdChanged REQUIRED)

public:
    using ScopedViewModel::ScopedViewModel;

    [[nodiscard]] QString agentId() const { return id(); }
    void setAgentId(const QString &agentId)
    {
        if (!storeId(agentId))
            return;
        Q_EMIT agentIdChanged();
        startWhenReady();
    }

Q_SIGNALS:
    void agentIdChanged();
};

} // namespace varnel
