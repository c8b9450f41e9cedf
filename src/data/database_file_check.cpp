#include "data/database_file_check.h"

#include "data/db_error.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <sqlite3.h>

namespace varnel {

using namespace Qt::StringLiterals;

namespace {

// SQLite's file header: https://www.sqlite.org/fileformat.html, "The Database Header".
constexpr qsizetype headerSize = 100;
const QByteArray headerMagic("SQLite format 3\0", 16);

quint32 bigEndianAt(const QByteArray &bytes, qsizetype offset, qsizetype width)
{
    quint32 value = 0;
    for (qsizetype i = 0; i < width; ++i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

QString byteCount(qint64 bytes)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(bytes);
}

} // namespace

std::optional<QString> databaseFileProblem(const QString &file)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isWritable())
        return u"Its folder %1 cannot be written to, so nothing could be saved."_s.arg(folder);
    if (!info.isWritable())
        return u"The file cannot be written to, so nothing could be saved."_s;
    QFile reader(file);
    if (!reader.open(QIODevice::ReadOnly))
        return u"The file cannot be read: %1."_s.arg(reader.errorString());
    const QByteArray header = reader.read(headerSize);
    if (header.size() < headerSize || !header.startsWith(headerMagic))
        return u"The file is not a database."_s;
    const quint32 storedPageSize = bigEndianAt(header, 16, 2);
    const qint64 pageSize = storedPageSize == 1 ? 65536 : storedPageSize;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return u"The file is not a database."_s;
    // The page count in the header counts only when SQLite vouched for it at the same write
    // (the two counters match). Pages still in the write-ahead log may be missing from the file
    // itself after a crash in the middle of a checkpoint, so a log with frames in it wins.
    const quint32 pages = bigEndianAt(header, 28, 4);
    const bool countValid = bigEndianAt(header, 24, 4) == bigEndianAt(header, 92, 4);
    const QFileInfo log(file + u"-wal"_s);
    const bool logHoldsPages = log.exists() && log.size() > 32;
    const qint64 expected = qint64(pages) * pageSize;
    if (countValid && !logHoldsPages && expected > info.size())
        return u"The file is cut short: it holds %1 of its %2 bytes."_s.arg(
            byteCount(info.size()), byteCount(expected));
    return std::nullopt;
}

QString databaseFailureReason(const DbError &error)
{
    // Our own findings (code 0) are already said for the user.
    if (error.code() == 0)
        return error.message();
    switch (error.code() & 0xff) {
    case SQLITE_NOTADB:
        return u"The file is not a database."_s;
    case SQLITE_CORRUPT:
        return u"The file is damaged (%1)."_s.arg(error.message());
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return u"The file cannot be written to, so nothing could be saved."_s;
    default:
        break;
    }
    return u"The file could not be opened: %1."_s.arg(error.message());
}

} // namespace varnel
