/*
 * Limit names: the agent alone, or agent and model joined by '#'.
 */
#include "models/limit_key.h"

namespace varnel {

QString limitKey(const QString &agentId, const std::optional<QString> &model)
{
    return model ? agentId + u'#' + *model : agentId;
}

} // namespace varnel
