/*
 * Implements the test scope: each opening builds a fresh AppScope whose database provider is
 * overridden to open the database file in the temporary folder, and keeps a weak handle to that
 * database so closing can wait until it is really gone. Settings and raw SQL go through the
 * scope's own providers and are run to completion with runTask.
 */
#include "app/state_test_helpers.h"

#include "app/data_providers.h"
#include "data/app_database.h"
#include "data/settings_repository.h"
#include "harness/async_helpers.h"

#include <gtest/gtest.h>

namespace state_testing {

using namespace varnel;
using testing_support::runTask;

TestScope::TestScope()
{
    open();
}

void TestScope::open()
{
    m_scope = std::make_unique<AppScope>();
    const QString folder = m_dir.path();
    m_scope->override(databaseProvider, [this, folder](const Ref &ref) {
        auto database = openDatabase(ref, [folder] { return folder; });
        // Held weakly, so only the scope keeps the database alive.
        m_database = database;
        return database;
    });
}

TestScope::~TestScope()
{
    close();
}

void TestScope::close()
{
    m_scope.reset();
    EXPECT_TRUE(testing_support::spinUntil([&] { return m_database.expired(); })) << "the database did not close";
}

void TestScope::reopen()
{
    close();
    open();
}

void TestScope::store(const QString &key, const QString &value)
{
    const auto settings = m_scope->read(settingsRepositoryProvider);
    runTask(settings->setString(key, value));
}

std::optional<QString> TestScope::stored(const QString &key)
{
    const auto settings = m_scope->read(settingsRepositoryProvider);
    return runTask(settings->getString(key));
}

void TestScope::exec(const QString &sql)
{
    runTask(m_scope->read(databaseProvider)->run([sql](Connection &connection) { connection.exec(sql); }));
}

} // namespace state_testing
