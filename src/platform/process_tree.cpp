/*
 * Builds a table of processes from /proc and picks one child's tree out of it. listProcesses reads
 * each numeric /proc entry's stat line through parseProcessStat and, when given a mark, checks its
 * environment with environmentHolds. treeMembers works on the table alone, so any table can be fed
 * to it. Outside Linux the table is empty, and so is every tree taken from it.
 */
#include "platform/process_tree.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

namespace varnel::platform {

// Seeds come from one pass over the table; a walk then adds each seed and every child found
// through the parent map. The members set stops a pid being visited twice, so cyclic parent links
// cannot loop. Pid 1 and self are skipped and their children are not followed from them.
QSet<qint64> treeMembers(const QList<ProcessEntry> &table, qint64 leader, qint64 self)
{
    QSet<qint64> members;
    if (leader <= 1)
        return members;
    QHash<qint64, QList<qint64>> children;
    QList<qint64> pending;
    for (const ProcessEntry &entry : table) {
        // Every entry, zombies included, is recorded under its parent.
        children[entry.parent].append(entry.pid);
        if (entry.pid == leader || entry.session == leader || entry.group == leader || entry.marked)
            pending.append(entry.pid);
    }
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        if (pid <= 1 || pid == self || members.contains(pid))
            continue;
        members.insert(pid);
        pending.append(children.value(pid));
    }
    return members;
}

std::optional<ProcessEntry> parseProcessStat(QByteArrayView line)
{
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    // Requires a pid before "("; the last ")" is used, so "12 (a) b) S 1 12 12" reads fields S, 1,
    // 12, 12.
    if (open <= 0 || close < open)
        return std::nullopt;
    bool ok = false;
    ProcessEntry entry;
    entry.pid = line.first(open).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const QList<QByteArray> fields = line.sliced(close + 1).trimmed().toByteArray().split(' ');
    // Fields 0 to 3 after the name are state, parent, group and session; the state must be one
    // character.
    if (fields.size() < 4 || fields.at(0).size() != 1)
        return std::nullopt;
    entry.zombie = fields.at(0) == "Z";
    bool parentOk = false;
    bool groupOk = false;
    bool sessionOk = false;
    entry.parent = fields.at(1).toLongLong(&parentOk);
    entry.group = fields.at(2).toLongLong(&groupOk);
    entry.session = fields.at(3).toLongLong(&sessionOk);
    if (!parentOk || !groupOk || !sessionOk)
        return std::nullopt;
    return entry;
}

bool environmentHolds(QByteArrayView block, QByteArrayView entry)
{
    if (entry.isEmpty())
        return false;
    qsizetype start = 0;
    while (start < block.size()) {
        // A block without a final NUL still has its last entry compared.
        qsizetype end = block.indexOf('\0', start);
        if (end < 0)
            end = block.size();
        // Whole entries only: "NAME=v" does not match "NAME=value".
        if (block.sliced(start, end - start) == entry)
            return true;
        start = end + 1;
    }
    return false;
}

QList<ProcessEntry> listProcesses(QByteArrayView markEntry)
{
    QList<ProcessEntry> table;
#ifdef __linux__
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool numeric = false;
        name.toLongLong(&numeric);
        // Only numeric names are process ids.
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        auto entry = parseProcessStat(stat.readAll());
        if (!entry)
            continue;
        // Zombies stay unmarked without their environment being opened.
        if (!markEntry.isEmpty() && !entry->zombie) {
            // Readable only for our own processes, which are the only ones we could end anyway.
            QFile environment(QStringLiteral("/proc/%1/environ").arg(name));
            // An environment that cannot be opened leaves the entry unmarked but still listed.
            if (environment.open(QIODevice::ReadOnly))
                entry->marked = environmentHolds(environment.readAll(), markEntry);
        }
        table.append(*entry);
    }
#else
    Q_UNUSED(markEntry)
#endif
    return table;
}

} // namespace varnel::platform
