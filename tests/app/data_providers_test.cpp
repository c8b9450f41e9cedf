/*
 * Checks two app providers: disposing the scope marks the database closed but lets a write that
 * was spawned before it still land, which reopening the same folder and reading the setting back
 * proves; and the watched project and chat lists pick up rows added through the repository. Each
 * wait spins the event loop until the value arrives.
 */
#include "app/data_providers.h"

#include "app/live_list_providers.h"
#include "app/state_test_helpers.h"
#include "data/app_database.h"
#include "data/project_repository.h"
#include "data/settings_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;

namespace {

QCoro::Task<> write(std::shared_ptr<SettingsRepository> settings, QString key, QString value)
{
    // The repository and the strings are taken by value, so the spawned frame keeps them alive
    // after the scope block ends.
    co_await settings->setString(std::move(key), std::move(value));
}

} // namespace

TEST(DatabaseProvider, ClosesTheDatabaseWhenDisposedOnceTheWritesAlreadyIssuedAreDone)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    std::shared_ptr<AppDatabase> opened;
    {
        AppScope scope;
        // The opened database is kept outside the scope so the test can inspect it after the scope
        // is disposed.
        scope.override(databaseProvider, [&](const Ref &ref) {
            auto database = openDatabase(ref, [folder] { return folder; });
            opened = database;
            return database;
        });
        spawn(write(scope.read(settingsRepositoryProvider), QStringLiteral("theme_mode"), QStringLiteral("dark")));
    }
    // The database is marked closed as soon as the scope goes; the weak_ptr below expires only
    // once the close has run.
    EXPECT_TRUE(opened->isClosed());
    // Gone once the close has run, after the write.
    const std::weak_ptr<AppDatabase> closing = opened;
    opened.reset();
    ASSERT_TRUE(testing_support::spinUntil([&] { return closing.expired(); }));

    AppDatabase again([folder] { return folder; });
    // Reading "dark" from a fresh database in the same folder proves the write landed before the
    // close.
    EXPECT_EQ(runTask(SettingsRepository(again).getString(QStringLiteral("theme_mode"))), QStringLiteral("dark"));
    runTask(again.close());
}

TEST(LiveLists, TheProjectsAndChatsFollowTheirTables)
{
    state_testing::TestScope t;
    auto projects = t.scope().watch(projectsProvider);
    ASSERT_TRUE(testing_support::spinUntil([&] { return projects->hasValue(); }));
    // The list first arrives empty; each later wait shows it following an insert.
    EXPECT_TRUE(projects->value()->isEmpty());

    const auto repository = t.scope().read(projectRepositoryProvider);
    const auto added = runTask(repository->addProject(t.folder()));
    ASSERT_TRUE(testing_support::spinUntil([&] { return projects->value()->size() == 1; }));

    auto chats = t.scope().watch(sessionsProvider, added.project.id);
    ASSERT_TRUE(testing_support::spinUntil([&] { return chats->hasValue(); }));
    runTask(repository->createSession(added.project.id));
    ASSERT_TRUE(testing_support::spinUntil([&] { return chats->value()->size() == 1; }));
}
