#pragma once
// The extra arguments an agent gets for each permission mode. Keeps the order in which the modes
// were first set, which is the order they are written back in.

#include "models/permission_mode.h"

#include <QList>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <utility>

namespace varnel {

class PermissionFlags
{
public:
    using Entry = std::pair<PermissionMode, QStringList>;

    PermissionFlags() = default;
    PermissionFlags(std::initializer_list<Entry> entries);

    // Replaces the words of a mode that is already present in its place, else adds it at the end.
    void set(PermissionMode mode, QStringList words);

    // The words of the mode, or none when the mode has no entry.
    [[nodiscard]] std::optional<QStringList> find(PermissionMode mode) const;
    // The words of the mode, empty when it has no entry.
    [[nodiscard]] QStringList words(PermissionMode mode) const { return find(mode).value_or(QStringList {}); }

    [[nodiscard]] bool isEmpty() const { return m_entries.isEmpty(); }
    [[nodiscard]] qsizetype size() const { return m_entries.size(); }
    [[nodiscard]] const QList<Entry> &entries() const { return m_entries; }
    [[nodiscard]] auto begin() const { return m_entries.cbegin(); }
    [[nodiscard]] auto end() const { return m_entries.cend(); }

    bool operator==(const PermissionFlags &) const = default;

private:
    QList<Entry> m_entries;
};

} // namespace varnel
