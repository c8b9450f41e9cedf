#pragma once
// The name of a usage limit: a whole agent's ("codex") or one of its models' ("codex#m1"), as cooldown
// rows, the model-limit map and a turn's set of tried agents hold it.

#include <QString>

#include <optional>

namespace varnel {

[[nodiscard]] QString limitKey(const QString &agentId, const std::optional<QString> &model = std::nullopt);

} // namespace varnel
