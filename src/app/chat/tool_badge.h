#pragma once
// A tool use shown under the reply while it streams.

#include <QString>

#include <optional>

namespace varnel {

struct ToolBadge {
    // The tool use's own id; a later report with the same id replaces the badge in place.
    std::optional<QString> id {};
    QString name {};
    std::optional<QString> detail {};

    bool operator==(const ToolBadge &) const = default;
};

} // namespace varnel
