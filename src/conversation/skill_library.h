#pragma once
// Loads, saves and deletes skill files: the global skills folder for all projects and the
// project's own folder, where a project skill takes the place of a global one of the same name.

#include "conversation/skill.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace varnel {

class SkillLibrary
{
public:
    // The skills of both folders, sorted by name; a folder that is missing or unreadable gives none,
    // and a file that cannot be read or is not a skill is skipped.
    [[nodiscard]] QCoro::Task<QList<Skill>> load(QString globalDir, std::optional<QString> projectDir) const;

    // Writes the skill as "<name>.md" in the folder and answers that path. When the skill was read
    // from another file of the same folder (a rename), that file is removed. Throws FileError.
    [[nodiscard]] QCoro::Task<QString> save(Skill skill, QString folder) const;

    // Removes the skill's file when it has one. Throws FileError.
    [[nodiscard]] QCoro::Task<> remove(Skill skill) const;

    // The skills of one folder in file-name order; a later file naming the same skill wins.
    [[nodiscard]] static QList<Skill> loadFolder(const QString &folder, SkillScope scope);
};

// Whether the name cannot be a file name on every system we run on ("con", "nul", "com1", ...).
[[nodiscard]] bool isReservedFileName(const QString &name);

} // namespace varnel
