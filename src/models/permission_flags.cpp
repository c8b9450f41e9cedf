/*
 * Keeps one word list per permission mode in a small list searched linearly; set both adds entries
 * and updates them.
 */
#include "models/permission_flags.h"

namespace varnel {

// A mode listed twice keeps its first position and takes its last words.
PermissionFlags::PermissionFlags(std::initializer_list<Entry> entries)
{
    for (const Entry &entry : entries)
        set(entry.first, entry.second);
}

void PermissionFlags::set(PermissionMode mode, QStringList words)
{
    for (Entry &entry : m_entries) {
        if (entry.first == mode) {
            entry.second = std::move(words);
            return;
        }
    }
    m_entries.append({mode, std::move(words)});
}

std::optional<QStringList> PermissionFlags::find(PermissionMode mode) const
{
    for (const Entry &entry : m_entries) {
        if (entry.first == mode)
            return entry.second;
    }
    return std::nullopt;
}

} // namespace varnel
