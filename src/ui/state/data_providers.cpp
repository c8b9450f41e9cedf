/*
 * Opens the app database for a provider scope and closes it when that scope is disposed. It also
 * defines the providers for the database and for the settings repository built on it. The dispose
 * hook holds only a weak pointer, so it keeps nothing alive. If the database still exists when the
 * scope goes, it is closed in the background.
 */
#include "ui/state/data_providers.h"

#include "core/spawn.h"
#include "data/app_database.h"
#include "data/settings_repository.h"

namespace varnel {

namespace {

QCoro::Task<> closeDatabase(std::shared_ptr<AppDatabase> database)
{
    co_await database->close();
}

} // namespace

std::shared_ptr<AppDatabase> openDatabase(const Ref &ref, std::function<QString()> supportFolder)
{
    // Without a supportFolder function, the database's default constructor decides where it lives.
    auto database
        = supportFolder ? std::make_shared<AppDatabase>(std::move(supportFolder)) : std::make_shared<AppDatabase>();
    std::weak_ptr<AppDatabase> weak = database;
    ref.onDispose([weak] {
        // Holders of a repository keep the database object, but it is closed for everyone.
        if (const auto database = weak.lock())
            spawn(closeDatabase(database));
    });
    return database;
}

const Provider<AppDatabase> databaseProvider {"databaseProvider", [](const Ref &ref) {
                                                  return openDatabase(ref);
                                              }};

const Provider<SettingsRepository> settingsRepositoryProvider {"settingsRepositoryProvider", [](const Ref &ref) {
                                                                   // Built over the watched database provider.
                                                                   return repositoryOver<SettingsRepository>(
                                                                       ref.watch(databaseProvider));
                                                               }};

} // namespace varnel
