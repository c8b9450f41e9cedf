#pragma once
// A scope whose database lives in a temporary folder, with direct access to its settings table.

#include "app/scope/app_scope.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace varnel {
class AppDatabase;
class SettingsRepository;
} // namespace varnel

namespace state_testing {

class TestScope
{
public:
    TestScope();
    // Closes the scope and waits until its database has closed.
    ~TestScope();

    varnel::AppScope &scope() { return *m_scope; }
    [[nodiscard]] QString folder() const { return m_dir.path(); }

    // The settings table, read and written through the scope's own database.
    void store(const QString &key, const QString &value);
    [[nodiscard]] std::optional<QString> stored(const QString &key);
    // Runs SQL on the scope's connection, for putting a table out of reach and back.
    void exec(const QString &sql);

    // Closes the scope now (its database closes after the statements already issued).
    void close();
    // Closes the scope and opens a new one over the same database file, as after a restart;
    // overrides made on the old scope are gone.
    void reopen();

private:
    void open();

    QTemporaryDir m_dir;
    std::unique_ptr<varnel::AppScope> m_scope;
    std::weak_ptr<varnel::AppDatabase> m_database;
};

} // namespace state_testing
