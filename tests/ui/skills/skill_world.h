#pragma once
// A view world whose global skills folder and projects live in its temporary folder, with helpers
// to put skill files there and read them back.

#include "conversation/skill.h"
#include "ui/view_world.h"

#include <QString>

namespace view_testing {

class SkillWorld : public ViewWorld
{
public:
    SkillWorld();

    [[nodiscard]] QString globalDir() const { return m_globalDir; }
    // A project folder "<name>" in the world (made on first use); its skills are in .nobra/skills.
    [[nodiscard]] QString project(const QString &name) const { return path(name); }
    [[nodiscard]] QString projectDir(const QString &name) const { return varnel::projectSkillsDir(project(name)); }

    // Writes "<folder>/<file>" (making the folder) and answers its path.
    static QString writeFile(const QString &folder, const QString &file, const QByteArray &bytes);
    // The file's text, or "<missing>".
    [[nodiscard]] static QString readFile(const QString &path);

private:
    QString m_globalDir;
};

} // namespace view_testing
