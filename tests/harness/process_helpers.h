#pragma once
// Helpers for tests that watch real processes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <thread>

#include <sys/ioctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace testing_support {

// Whether the process exists and has not ended; a zombie waiting to be reaped counts as ended.
inline bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// Waits on the calling thread until the thread of this process, by its kernel id, sleeps (blocked
// in a wait, such as a lock's retry pause); false when it did not within the time. A plain thread
// may call it: it does not touch the event loop.
inline bool threadFallsAsleep(pid_t thread, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const QString path = QStringLiteral("/proc/self/task/%1/stat").arg(thread);
    while (std::chrono::steady_clock::now() < deadline) {
        QFile stat(path);
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'S')
            return true;
        std::this_thread::yield();
    }
    return false;
}

// How many bytes wait in the pipe behind the process's descriptor (its standard output: 1) that
// this process, holding the pipe's other end, has not read yet; -1 when no end of it is open here.
// Zero once the application has taken everything the child wrote so far.
inline qint64 unreadPipeBytes(qint64 pid, int descriptor)
{
    const auto linkOf = [](const QByteArray &path) {
        char target[256];
        const ssize_t length = ::readlink(path.constData(), target, sizeof target);
        return length > 0 ? QByteArray(target, length) : QByteArray();
    };
    const QByteArray pipe = linkOf(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(descriptor).toLocal8Bit());
    if (!pipe.startsWith("pipe:"))
        return -1;
    const QStringList mine
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &entry : mine) {
        if (linkOf(QStringLiteral("/proc/self/fd/%1").arg(entry).toLocal8Bit()) != pipe)
            continue;
        int waiting = 0;
        if (::ioctl(entry.toInt(), FIONREAD, &waiting) == 0)
            return waiting;
    }
    return -1;
}

// The process id written to a pid file, or 0 while there is none.
inline qint64 readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

// The live processes whose first argument begins with the prefix, by their first argument.
inline QStringList processesNamed(const QString &prefix)
{
    QStringList names;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QString first = QString::fromLocal8Bit(cmdline.readAll().split('\0').value(0));
        if (first.startsWith(prefix) && processAlive(entry.toLongLong()))
            names.append(first);
    }
    names.sort();
    return names;
}

// Whether a live process has the argument among its arguments.
inline bool processCarries(const QString &argument)
{
    const QByteArray wanted = argument.toLocal8Bit();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        if (cmdline.readAll().split('\0').contains(wanted) && processAlive(entry.toLongLong()))
            return true;
    }
    return false;
}

// A live process that carries an argument beginning with a prefix, and the first such argument.
struct CarryingProcess {
    qint64 pid = 0;
    QString argument;
};

// The live processes with an argument, any of them, that begins with the prefix.
inline QList<CarryingProcess> processesCarryingPrefix(const QString &prefix)
{
    QList<CarryingProcess> found;
    const QByteArray wanted = prefix.toLocal8Bit();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &argument : cmdline.readAll().split('\0')) {
            if (argument.startsWith(wanted) && processAlive(entry.toLongLong())) {
                found.append({entry.toLongLong(), QString::fromLocal8Bit(argument)});
                break;
            }
        }
    }
    return found;
}

// The arguments of a process, its program first; empty once it has gone.
inline QList<QByteArray> processArguments(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> arguments = cmdline.readAll().split('\0');
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

// The parent of a process; 0 once it has gone.
inline qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

// The children of a process (its main thread's), as the kernel lists them.
inline QList<qint64> childrenOf(qint64 pid)
{
    QFile list(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    QList<qint64> children;
    if (!list.open(QIODevice::ReadOnly))
        return children;
    for (const QByteArray &word : list.readAll().simplified().split(' ')) {
        if (!word.isEmpty())
            children.append(word.toLongLong());
    }
    return children;
}

// The live processes of varnel-supervisor, relays and keepers, that the application of that id
// started (the first argument a supervisor is given is its application's id).
inline QList<qint64> supervisorsOf(qint64 app)
{
    QList<qint64> found;
    const QByteArray appId = QByteArray::number(app);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QList<QByteArray> arguments = processArguments(entry.toLongLong());
        if (arguments.size() > 1 && arguments.at(0).endsWith("/varnel-supervisor") && arguments.at(1) == appId
            && processAlive(entry.toLongLong()))
            found.append(entry.toLongLong());
    }
    return found;
}

// The children of this process that have exited and that nobody collected.
inline int zombieChildren()
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) == "Z" && fields.at(1).toLongLong() == ::getpid())
            ++count;
    }
    return count;
}

} // namespace testing_support
