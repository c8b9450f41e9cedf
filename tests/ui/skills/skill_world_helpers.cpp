/*
 * Builds SkillWorld's global skills folder under the world's temporary "support" path, and
 * overrides globalSkillsDirProvider in the world's scope with an already-resolved value naming
 * that folder. Code under test therefore finds global skills there. writeFile and readFile are the
 * plain file helpers the skill tests use to seed and inspect the folders.
 */
#include "ui/skills/skill_world.h"

#include "app/scope/async_value.h"
#include "app/skill_providers.h"

#include <QDir>
#include <QFile>

using namespace varnel;

namespace view_testing {

SkillWorld::SkillWorld()
    : m_globalDir(QDir(path(QStringLiteral("support"))).filePath(QStringLiteral("nobra/skills")))
{
    scope().override(globalSkillsDirProvider, [folder = m_globalDir](const Ref &) {
        auto value = std::make_shared<AsyncValue<QString>>();
        value->setValue(folder);
        return value;
    });
}

QString SkillWorld::writeFile(const QString &folder, const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(folder);
    QFile out(QDir(folder).filePath(file));
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(bytes);
    return out.fileName();
}

QString SkillWorld::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

} // namespace view_testing
