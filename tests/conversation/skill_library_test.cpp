/*
 * Tests SkillLibrary's loading, saving and removing of skill files in a fresh temporary tree. That
 * tree has a global skills folder and a project whose skills live under .nobra/skills. load merges
 * both folders: a project skill replaces a global one of the same name, and the result is ordered
 * by name. names flattens each skill to "name@scope" so a whole list is checked at once. The save
 * tests pin down file contents, renames, moves between folders, refusal to overwrite another
 * skill's file, and the paths a save or remove may touch.
 */
#include "conversation/skill_library.h"

#include "harness/async_helpers.h"
#include "harness/qt_printers.h"
#include "support/file_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;

namespace {

class SkillLibraryTest : public testing::Test
{
protected:
    // Both folders sit inside the temporary directory, which is deleted along with the fixture.
    QString globalDir() const { return m_root.filePath(QStringLiteral("support/nobra/skills")); }
    QString projectDir() const { return m_root.filePath(QStringLiteral("project")); }

    // Creates any missing parent folders first, so a test can write straight into a nested skills
    // folder.
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Returns empty bytes when the file cannot be opened, so a missing file compares as empty.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Uses a new library for each load and waits for its task to finish.
    QList<Skill> load(std::optional<QString> project) const
    {
        return runTask(SkillLibrary().load(globalDir(), std::move(project)));
    }

    static QStringList names(const QList<Skill> &skills)
    {
        QStringList list;
        for (const Skill &skill : skills)
            list << skill.name + (skill.scope == SkillScope::project ? "@project" : "@global");
        return list;
    }

    QTemporaryDir m_root;
};

TEST_F(SkillLibraryTest, LoadsBothFoldersWithProjectSkillsShadowingGlobalOnes)
{
    // "Alpha.MD" loads as "alpha": the extension is matched regardless of case and the name is
    // lower-cased. The project's review takes the global one's place, keeping the list in name
    // order.
    write(globalDir() + "/review.md", "---\ndescription: global one\n---\nGlobal review.");
    write(globalDir() + "/zeta.md", "Last.");
    write(globalDir() + "/Alpha.MD", "Upper-case extension.");
    write(projectDir() + "/.nobra/skills/review.md", "---\ndescription: project one\n---\nProject review.");

    EXPECT_EQ(names(load(std::nullopt)), QStringList({"alpha@global", "review@global", "zeta@global"}));

    const QList<Skill> both = load(projectDir());
    EXPECT_EQ(names(both), QStringList({"alpha@global", "review@project", "zeta@global"}));
    EXPECT_EQ(both.at(1).description, QStringLiteral("project one"));
    EXPECT_EQ(both.at(1).path, projectDir() + "/.nobra/skills/review.md");
}

TEST_F(SkillLibraryTest, SkipsWhatIsNotASkillAndKeepsTheRest)
{
    // Skipped: a file one byte over maxSkillFileBytes, a .txt file, the built-in name "plan", a
    // body that is empty after the front matter, a file in a subfolder, a folder named like a
    // file, and an unreadable file. A file of exactly the limit still loads, and an invalid byte
    // becomes U+FFFD.
    write(globalDir() + "/ok.md", "Fine \xff bytes.");
    write(globalDir() + "/limit.md", QByteArray(maxSkillFileBytes, 'a'));
    write(globalDir() + "/big.md", QByteArray(maxSkillFileBytes + 1, 'a'));
    write(globalDir() + "/notes.txt", "Not markdown.");
    write(globalDir() + "/plan.md", "A built-in name.");
    write(globalDir() + "/empty.md", "---\nname: empty\n---\n\n");
    write(globalDir() + "/sub/nested.md", "In a subfolder.");
    QDir().mkpath(globalDir() + "/folder.md");
    write(globalDir() + "/locked.md", "Unreadable.");
    QFile(globalDir() + "/locked.md").setPermissions(QFileDevice::Permissions());
    // Checks whether removing every permission really blocks reading here, so the expected list
    // can depend on it.
    const bool lockWorks = !QFile(globalDir() + "/locked.md").open(QIODevice::ReadOnly);

    const QList<Skill> skills = load(std::nullopt);
    // Running as root reads the locked file anyway; then it simply loads.
    EXPECT_EQ(names(skills),
        lockWorks ? QStringList({"limit@global", "ok@global"})
                  : QStringList({"limit@global", "locked@global", "ok@global"}));
    // "ok" sorts last, so the back of the list is the skill with the replaced byte.
    EXPECT_EQ(skills.back().body, QStringLiteral("Fine \uFFFD bytes."));
    // A project folder that does not exist adds nothing and breaks nothing.
    EXPECT_EQ(names(load(m_root.filePath("no-such-project"))), names(skills));
}

TEST_F(SkillLibraryTest, MissingFoldersGiveNoSkills)
{
    EXPECT_TRUE(load(m_root.filePath("nowhere")).isEmpty());
}

TEST_F(SkillLibraryTest, SavesRenamesAndOverwritesInTheFolder)
{
    const SkillLibrary library;
    // The body is trimmed on save: "  Look.  " is written as "Look." followed by a single newline,
    // under name and description front matter.
    const Skill fresh {.name = "review", .description = "Check", .body = "  Look.  ", .scope = SkillScope::project};
    const QString folder = projectSkillsDir(projectDir());
    const QString path = runTask(library.save(fresh, folder, projectDir()));
    EXPECT_EQ(path, folder + "/review.md");
    EXPECT_EQ(read(path), QByteArray("---\nname: review\ndescription: Check\n---\nLook.\n"));

    // The same name again: overwritten in place.
    Skill edited = fresh;
    edited.body = "Look again.";
    edited.path = path;
    EXPECT_EQ(runTask(library.save(edited, folder, projectDir())), path);
    EXPECT_EQ(read(path), QByteArray("---\nname: review\ndescription: Check\n---\nLook again.\n"));

    // A new name: the new file replaces the old one.
    Skill renamed = edited;
    renamed.name = "audit";
    const QString renamedPath = runTask(library.save(renamed, folder, projectDir()));
    EXPECT_TRUE(QFile::exists(renamedPath));
    EXPECT_FALSE(QFile::exists(path));

    // Moved to the other folder: the old file stays where it was.
    Skill moved = renamed;
    moved.path = renamedPath;
    moved.scope = SkillScope::global;
    const QString globalPath = runTask(library.save(moved, globalDir(), globalDir()));
    EXPECT_EQ(globalPath, globalDir() + "/audit.md");
    EXPECT_TRUE(QFile::exists(renamedPath));
}

TEST_F(SkillLibraryTest, NeverSavesOverAnotherSkillsFile)
{
    const SkillLibrary library;
    const QString folder = globalDir();
    write(folder + "/lint.md", "Lint it.");
    write(folder + "/tidy.md", "Tidy up.");
    struct Case {
        const char *name;
        Skill skill;
    };
    // Each case throws SkillNameTaken, leaving both files as they were: a new skill taking an
    // existing name, a rename onto one, and a skill whose old file is in another folder, which
    // counts as new here.
    const Case cases[] = {
        {"a new skill", Skill {.name = "lint", .body = "New."}},
        {"a rename", Skill {.name = "lint", .body = "New.", .path = folder + "/tidy.md"}},
        {"a skill of the other folder", Skill {.name = "tidy", .body = "New.", .path = projectDir() + "/tidy.md"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)runTask(library.save(c.skill, folder, folder));
            ADD_FAILURE() << "saved";
        } catch (const SkillNameTaken &taken) {
            EXPECT_EQ(taken.message(), QStringLiteral("A skill named /%1 already exists here.").arg(c.skill.name));
        }
        EXPECT_EQ(read(folder + "/lint.md"), QByteArray("Lint it."));
        EXPECT_EQ(read(folder + "/tidy.md"), QByteArray("Tidy up."));
    }
}

TEST_F(SkillLibraryTest, KeepsTheFileWhenTheOldNameReachesTheSameFile)
{
    // As on a file system that ignores letter case, "Review.md" names the file "review.md".
    const QString folder = globalDir();
    write(folder + "/review.md", "Old.");
    // Review.md becomes a link to review.md, so the old path and the target reach the same file,
    // and the save must not remove what it has just written.
    ASSERT_TRUE(QFile::link(folder + "/review.md", folder + "/Review.md"));
    const Skill skill {.name = "review", .body = "New.", .path = folder + "/Review.md"};
    const QString path = runTask(SkillLibrary().save(skill, folder, folder));
    EXPECT_EQ(read(path), QByteArray("---\nname: review\n---\nNew.\n"));
    EXPECT_TRUE(QFile::exists(folder + "/Review.md"));
}

TEST_F(SkillLibraryTest, NeverWritesOrRemovesOutsideASkillsFolder)
{
    const SkillLibrary library;
    const QString folder = globalDir();
    // Each of these names makes the save throw FileError, and nothing is written inside or outside
    // the folder.
    for (const char *name : {"../escape", "a/b", "..", "con", "NUL", "lpt1", "Review"}) {
        const Skill skill {.name = QString::fromUtf8(name), .body = "Body."};
        EXPECT_THROW(runTask(library.save(skill, folder, folder)), FileError) << name;
    }
    EXPECT_FALSE(QFile::exists(m_root.filePath("support/nobra/escape.md")));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    // An old path outside the folder is never removed by a save.
    const QString outside = m_root.filePath("notes.md");
    write(outside, "Keep me.");
    // The save itself succeeds; only removing the old file outside the folder is skipped.
    const Skill wandering {.name = "wander", .body = "Body.", .path = outside};
    runTask(library.save(wandering, folder, folder));
    EXPECT_TRUE(QFile::exists(outside));

    // Nor by a delete.
    EXPECT_THROW(runTask(library.remove(wandering)), FileError);
    EXPECT_TRUE(QFile::exists(outside));
}

TEST_F(SkillLibraryTest, RemovesTheSkillFile)
{
    const SkillLibrary library;
    const QString project = projectSkillsDir(projectDir());
    write(project + "/review.md", "Review.");
    write(globalDir() + "/audit.md", "Audit.");
    // The init-statement keeps the loaded list alive while each skill in it is removed.
    for (const QList<Skill> skills = load(projectDir()); const Skill &skill : skills)
        runTask(library.remove(skill));
    EXPECT_TRUE(load(projectDir()).isEmpty());

    // Nothing to remove is not a failure.
    runTask(library.remove(Skill {.name = "gone", .body = "x", .path = project + "/gone.md"}));
    runTask(library.remove(Skill {.name = "unsaved", .body = "x"}));
}

TEST_F(SkillLibraryTest, ReportsAFolderThatCannotBeMade)
{
    // A plain file sits where the folder must be created, so making the folder fails and the save
    // throws FileError.
    write(m_root.filePath("blocked"), "a file where the folder should go");
    const Skill skill {.name = "review", .body = "Body."};
    EXPECT_THROW(runTask(SkillLibrary().save(skill, m_root.filePath("blocked/skills"), m_root.path())), FileError);
}

} // namespace
