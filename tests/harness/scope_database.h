#pragma once
// A scope whose database file lives in a folder of the test's choosing.

#include "app/data_providers.h"
#include "app/scope/app_scope.h"

#include <QString>

#include <memory>
#include <utility>

namespace testing_support {

// The scope opens its database in the folder; *opened follows the database made, so the test
// can wait for it to close.
inline void openDatabaseIn(varnel::AppScope &scope, QString folder, std::weak_ptr<varnel::AppDatabase> *opened)
{
    scope.override(varnel::databaseProvider, [folder = std::move(folder), opened](const varnel::Ref &ref) {
        auto database = varnel::openDatabase(ref, [folder] { return folder; });
        *opened = database;
        return database;
    });
}

} // namespace testing_support
