/*
 * Keeps the package notices in one process-wide list in the order they were first added, each with
 * a reader that runs only when its text is asked for. add replaces an existing package's reader in
 * place, so that package keeps its position.
 */
#include "ui/shell/open_source_notices.h"

#include <QFile>

#include <utility>
#include <vector>

namespace varnel {

namespace {

struct Notice {
    QString package;
    std::function<QString()> readText;
};

// A function-local static is built on its first call, so add has a list to use even when it is
// called from another static's initialiser.
std::vector<Notice> &notices()
{
    static std::vector<Notice> list;
    return list;
}

} // namespace

void OpenSourceNotices::add(const QString &package, std::function<QString()> readText)
{
    // Packages match by exact name, so a repeated package changes only its reader, never its place
    // in packages().
    for (Notice &notice : notices()) {
        if (notice.package == package) {
            notice.readText = std::move(readText);
            return;
        }
    }
    notices().push_back({package, std::move(readText)});
}

QStringList OpenSourceNotices::packages()
{
    QStringList names;
    for (const Notice &notice : notices())
        names.append(notice.package);
    return names;
}

QString OpenSourceNotices::text(const QString &package)
{
    // An unknown package, or an entry without a reader, answers empty text.
    for (const Notice &notice : notices()) {
        if (notice.package == package)
            return notice.readText ? notice.readText() : QString();
    }
    return {};
}

QString OpenSourceNotices::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace varnel
