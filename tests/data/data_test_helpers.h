#pragma once
// Shared pieces of the database tests: a database in a temporary folder, direct SQLite access
// that bypasses the worker (to write old files and inspect results), and the files that the
// earlier releases of the schema wrote.

#include "data/app_database.h"

#include <QTemporaryDir>

#include <memory>

namespace data_testing {

// A temporary application-support folder with an AppDatabase over it.
struct TempDatabase {
    TempDatabase();
    QTemporaryDir dir;
    int folderLookups = 0;
    std::unique_ptr<varnel::AppDatabase> db;

    [[nodiscard]] QString file() const;
};

// Runs SQL on the file directly (one connection per call, foreign keys on).
void rawExec(const QString &file, const QString &sql);
// The rows of a query as texts ("" for NULL), each row's columns joined by "|".
QStringList rawQuery(const QString &file, const QString &sql);

// Writes the file that the release of the given schema version would have left, with one
// project, chat and message in it. Versions 1 to 5; any other version writes version 5's
// schema with the given number stored.
void writeOldFile(const QString &file, int version);

} // namespace data_testing
