#pragma once
// The open-source notices the application shows on its licences page: one entry per package,
// whose text is read only when the page asks for it.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace varnel {

class OpenSourceNotices
{
public:
    // Adds the package's notice; a second entry for the same package replaces the first.
    static void add(const QString &package, std::function<QString()> readText);
    [[nodiscard]] static QStringList packages();
    // The notice's text, read now; empty for a package without one.
    [[nodiscard]] static QString text(const QString &package);
    // The text of a bundled file, unchanged; empty when it cannot be read.
    [[nodiscard]] static QString readFile(const QString &path);
};

} // namespace varnel
