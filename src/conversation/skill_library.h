#pragma once
// Loads, saves and deletes skill files: the global skills folder for all projects and the
// project's own folder, where a project skill takes the place of a global one of the same name.
// A skill file or skills folder is read and written only where it really is: a link that leads
// out of the project (or out of the global skills folder) is not followed.

#include "conversation/skill.h"
#include "support/file_error.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace varnel {

// A save that would put a skill onto the file of another skill of the same folder: refused, so
// that neither skill is lost.
class SkillNameTaken : public FileError
{
public:
    explicit SkillNameTaken(const QString &name);
};

class SkillLibrary
{
public:
    // The skills of both folders, sorted by name; a folder that is missing or unreadable gives none,
    // and a file that cannot be read or is not a skill is skipped.
    [[nodiscard]] QCoro::Task<QList<Skill>> load(QString globalDir, std::optional<QString> projectDir) const;

    // Writes the skill as "<name>.md" in the folder and answers that path. The root is what the
    // folder and the file may not leave: the project folder for its skills, the global skills
    // folder for its own. When the skill was read from another file of the same folder (a
    // rename), that file is removed. A file of that name that is not the skill's own is never
    // replaced: throws SkillNameTaken. Throws FileError.
    [[nodiscard]] QCoro::Task<QString> save(Skill skill, QString folder, QString root) const;

    // Removes the skill's file when it has one. Throws FileError.
    [[nodiscard]] QCoro::Task<> remove(Skill skill) const;

    // One sentence for each skill file or skills folder that load leaves unread because it is a
    // link leading outside, so the skills dialog can say why a file it holds is not listed.
    [[nodiscard]] static QStringList linksNotFollowed(
        const QString &globalDir, const std::optional<QString> &projectDir);

    // What one folder holds: its skills in file-name order (a later file naming the same skill
    // wins), and the sentences of what was not read because it leads outside the root.
    struct FolderContents {
        QList<Skill> skills;
        QStringList notFollowed;
    };
    [[nodiscard]] static FolderContents loadFolder(const QString &folder, SkillScope scope, const QString &root);
};

// Whether the name cannot be a file name on every system we run on ("con", "nul", "com1", ...).
[[nodiscard]] bool isReservedFileName(const QString &name);

} // namespace varnel
