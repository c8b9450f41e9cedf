#pragma once
// Helpers for tests that watch real processes.

#include <QByteArray>
#include <QFile>
#include <QString>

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

// The process id written to a pid file, or 0 while there is none.
inline qint64 readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

} // namespace testing_support
