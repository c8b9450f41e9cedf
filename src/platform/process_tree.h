#pragma once
// Finding every process of a child's tree on Linux, also those that left its process group or its
// session and those whose parent has gone, so that nothing a child started outlives it.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>

#include <optional>

namespace varnel::platform {

// The environment variable that names the tree a child belongs to; its descendants inherit it.
inline constexpr char treeMarkVariable[] = "VARNEL_PROCESS_TREE";

// One process as the system lists it.
struct ProcessEntry {
    qint64 pid = 0;
    qint64 parent = 0;
    qint64 group = 0;
    qint64 session = 0;
    bool zombie = false;
    // Its environment names the tree being looked for.
    bool marked = false;
};

// The members of the tree whose leader started a session of its own: every process of that session
// or of the leader's process group, every process marked as the tree's, and every descendant of
// any of them. Never self, and never the leader of the whole system.
[[nodiscard]] QSet<qint64> treeMembers(const QList<ProcessEntry> &table, qint64 leader, qint64 self);

// One line of /proc/<pid>/stat; absent when it is not one. The command name may hold anything,
// spaces and parentheses included, so the fields are read after its last ")".
[[nodiscard]] std::optional<ProcessEntry> parseProcessStat(QByteArrayView line);

// Whether a NUL-separated environment block holds the entry ("NAME=value") exactly.
[[nodiscard]] bool environmentHolds(QByteArrayView block, QByteArrayView entry);

// The processes running now, each marked when its environment holds the entry; empty where the
// system offers no such list.
[[nodiscard]] QList<ProcessEntry> listProcesses(QByteArrayView markEntry);

} // namespace varnel::platform
