#include "conversation/contained_file.h"

#include "platform/path_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace varnel {

namespace {

// As many links as the system itself follows before it gives up on a path.
constexpr int mostLinks = 40;

} // namespace

std::optional<QString> resolveInside(const QString &root, const QString &path)
{
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty())
        return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The names below the deepest part of the path that exists, in order.
    QStringList missing;
    for (int links = 0; links <= mostLinks;) {
        const QFileInfo info(current);
        if (info.exists()) {
            QString real = info.canonicalFilePath();
            if (real.isEmpty())
                return std::nullopt;
            for (const QString &name : std::as_const(missing))
                real += QLatin1Char('/') + name;
            if (!platform::isInside(platform::nativePathStyle(), realRoot, real))
                return std::nullopt;
            return real;
        }
        if (info.isSymLink()) {
            // A link to a place that does not exist yet: a write would create that place.
            current = QDir::cleanPath(info.symLinkTarget());
            ++links;
            continue;
        }
        const QString parent = QDir::cleanPath(info.absolutePath());
        if (parent == current)
            return std::nullopt;
        missing.prepend(info.fileName());
        current = parent;
    }
    return std::nullopt;
}

std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes)
{
    // QSaveFile writes beside the target and renames over it on commit. It would follow a link in
    // the target's place, which is why the target is the resolved path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) < 0 || !file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace varnel
