/*
 * Loads data/app.so from the given folder and resolves its entry point, returning either the entry
 * or a one-line error. Each failure (missing file, failed load, missing symbol) returns at once
 * with entry left null, so a caller checks entry before error.
 */
#include "app_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

LoadedApp loadApp(const QString &appDir)
{
    LoadedApp result;
    const QString path = QDir(appDir).absoluteFilePath(QStringLiteral("data/app.so"));
    if (!QFileInfo(path).isFile()) {
        result.error = QStringLiteral("varnel: the application library is missing: %1").arg(path);
        return result;
    }
    // Never unloaded (~QLibrary leaves it loaded): the app's code runs until the process ends.
    static QLibrary library;
    library.setFileName(path);
    // Binds every symbol while loading, so a library with unresolved references fails in load()
    // here rather than later inside the app.
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load()) {
        result.error
            = QStringLiteral("varnel: the application library cannot be loaded: %1").arg(library.errorString());
        return result;
    }
    auto entry = reinterpret_cast<VarnelAppEntry>(library.resolve(VARNEL_APP_ENTRY_NAME));
    if (!entry) {
        result.error = QStringLiteral("varnel: the application library has no entry point %1: %2")
                           .arg(QLatin1String(VARNEL_APP_ENTRY_NAME), path);
        return result;
    }
    result.entry = entry;
    return result;
}
