/*
 * Tests the skill editor's rules and its model: where a chip lands in a text field, which typed
 * fields are refused, which scope and path a saved skill gets, and how SkillEditorModel saves into
 * a throwaway SkillWorld and what texts it shows. The rule tests are tables of Case rows, each run
 * under SCOPED_TRACE so a failure names its row. The save tests set up a model the way the editor
 * does: scope source, project folder, skill, then chosen scope. They call save and spin the event
 * loop until the saved signal fires or an error line appears, because the write can finish after
 * save returns.
 */
#include "harness/async_helpers.h"
#include "ui/skills/skill_editor_model.h"
#include "ui/skills/skill_world.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::spinUntil;

// chipInsertion normalises a backwards selection, so start 9 and end 5 both give the range 5..9.
// With no caret, or a selection reaching past the text (length 4, selection 2..9), the chip goes
// at the end, for example {20, 20, 30} or {4, 4, 14}.
TEST(SkillEditorRulesTest, ChipsGoIntoTheSelectionOrAtTheEnd)
{
    struct Case {
        const char *name;
        int length, start, end;
        bool hasCaret;
        ChipInsertion expected;
    };
    const Case cases[] = {
        {"replaces the selection", 20, 5, 9, true, {5, 9, 15}},
        {"a selection made backwards", 20, 9, 5, true, {5, 9, 15}},
        {"inserts at the caret in the middle", 20, 7, 7, true, {7, 7, 17}},
        {"at the start", 20, 0, 0, true, {0, 0, 10}},
        {"no caret yet: the end", 20, 0, 0, false, {20, 20, 30}},
        {"a selection past the text: the end", 4, 2, 9, true, {4, 4, 14}},
        {"an empty field", 0, 0, 0, true, {0, 0, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument, 10, is the chip's length. The third expected number is where the
        // caret ends up, range start plus 10: 5 + 10 = 15.
        EXPECT_EQ(chipInsertion(c.length, c.start, c.end, c.hasCaret, 10), c.expected);
    }
}

// skillEditorProblem judges the skill built by skillToSave, so the name has already been trimmed
// and lower-cased ("  Review " passes). Problems come in a fixed order: the name is reported
// before the body, so "plan" with blank instructions yields the built-in message.
TEST(SkillEditorRulesTest, FieldsAreCheckedBeforeAnythingIsWritten)
{
    const QString builtIn = QStringLiteral("is a built-in command. Pick another name.");
    const QString badName = QStringLiteral("Use lowercase letters, digits and \"-\" (up to 40), e.g. \"review\".");
    struct Case {
        const char *name;
        QString typedName;
        QString body;
        QString problem; // empty: none; otherwise a part of it
    };
    const Case cases[] = {
        {"good", QStringLiteral("review"), QStringLiteral("Look."), QString()},
        {"trimmed and lower-cased", QStringLiteral("  Review "), QStringLiteral("Look."), QString()},
        {"40 characters", QString(40, QLatin1Char('a')), QStringLiteral("Look."), QString()},
        {"41 characters", QString(41, QLatin1Char('a')), QStringLiteral("Look."), badName},
        {"leading dash (a typed leading blank)", QStringLiteral("-review"), QStringLiteral("Look."), badName},
        {"empty", QString(), QStringLiteral("Look."), badName},
        {"a built-in command", QStringLiteral("plan"), QStringLiteral("Look."), builtIn},
        {"an alias", QStringLiteral("clear"), QStringLiteral("Look."), builtIn},
        {"the name comes first", QStringLiteral("plan"), QStringLiteral("  "), builtIn},
        {"blank instructions", QStringLiteral("review"), QStringLiteral(" \n\t"),
            QStringLiteral("Write what the agent should do.")},
        {"too long for a skill file", QStringLiteral("review"), QString(maxSkillFileBytes, QLatin1Char('x')),
            QStringLiteral("The instructions are too long: a skill file holds at most 100 KB.")},
    };
    // Rows only give part of the expected message, so the check uses contains. This lets the
    // built-in text match whatever quoted name precedes it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> problem
            = skillEditorProblem(skillToSave(std::nullopt, c.typedName, QString(), c.body, SkillScope::global));
        if (c.problem.isEmpty())
            EXPECT_FALSE(problem) << problem->toStdString();
        else
            EXPECT_TRUE(problem && problem->contains(c.problem)) << (problem ? problem->toStdString() : "none");
    }
}

// A skill keeps its path only when the chosen scope equals the scope it was loaded from. A new
// skill, an import (no scope or path) or a skill moved to the other scope gets std::nullopt, so a
// fresh file location is picked.
TEST(SkillEditorRulesTest, ScopeAndPathOfTheSkillWritten)
{
    const Skill projectSkill {
        .name = "lint", .body = "Lint.", .scope = SkillScope::project, .path = "/p/.nobra/skills/lint.md"};
    const Skill globalSkill {
        .name = "lint", .body = "Lint.", .scope = SkillScope::global, .path = "/g/nobra/skills/lint.md"};
    // An imported skill has neither scope nor path; with a project open it starts in project scope
    // like a new skill.
    const Skill imported {.name = "lint", .body = "Lint."};
    struct Case {
        const char *name;
        std::optional<Skill> edited;
        bool hasProject;
        SkillScope initial;
        SkillScope chosen;
        std::optional<QString> path;
    };
    const Case cases[] = {
        {"new, no project", std::nullopt, false, SkillScope::global, SkillScope::global, std::nullopt},
        {"new in a project", std::nullopt, true, SkillScope::project, SkillScope::project, std::nullopt},
        {"an import into a project", imported, true, SkillScope::project, SkillScope::project, std::nullopt},
        {"a project skill kept there", projectSkill, true, SkillScope::project, SkillScope::project, projectSkill.path},
        {"a project skill made global", projectSkill, true, SkillScope::project, SkillScope::global, std::nullopt},
        {"a global skill in a project", globalSkill, true, SkillScope::global, SkillScope::global, globalSkill.path},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // initialEditorScope prefers the edited skill's own scope and otherwise picks project when
        // a project exists, else global.
        EXPECT_EQ(initialEditorScope(c.edited, c.hasProject), c.initial);
        const Skill saved = skillToSave(
            c.edited, QStringLiteral(" Lint "), QStringLiteral(" Runs it "), QStringLiteral("  Lint.\n"), c.chosen);
        // The name is trimmed and lower-cased, the description trimmed, and the body kept byte for
        // byte, leading spaces and newline included.
        EXPECT_EQ(saved.name, QStringLiteral("lint"));
        EXPECT_EQ(saved.description, QStringLiteral("Runs it"));
        EXPECT_EQ(saved.body, QStringLiteral("  Lint.\n"));
        EXPECT_EQ(saved.scope, c.chosen);
        EXPECT_EQ(saved.path, c.path);
    }
}

namespace {

// The four values a user types or picks in the editor before pressing save.
struct Editing {
    QString name;
    QString description;
    QString body;
    QString chosenScope; // "" leaves the scope as it starts
};

// Saves through a model over the world as the editor would, and answers the error line.
QString saveThrough(
    SkillWorld &world, const QString &projectDir, const std::optional<Skill> &skill, const Editing &edit)
{
    SkillEditorModel model;
    // The scope source comes from the world, so saves read and write its temporary global and
    // project folders.
    model.setScope(&world.scope());
    model.setProjectDir(projectDir);
    if (skill)
        model.setSkill(skillToMap(*skill));
    // The scope choice is applied after setSkill so it overrides the scope the edited skill starts
    // with, as in moving a project skill to global.
    if (!edit.chosenScope.isEmpty())
        model.setSkillScope(edit.chosenScope);
    // The spy is created before save so an emission during save is still counted.
    QSignalSpy saved(&model, &SkillEditorModel::saved);
    model.save(edit.name, edit.description, edit.body);
    // Either outcome ends the wait; the error text is returned, and it is empty when the save
    // succeeded.
    EXPECT_TRUE(spinUntil([&] { return saved.count() == 1 || !model.errorText().isEmpty(); }));
    return model.errorText();
}

} // namespace

// Each row seeds files, saves through the model, then compares the error line and every listed
// file's text afterwards. A refused save must leave every listed file as it was.
TEST(SkillEditorSaveTest, WritesTheFileWhereTheScopeSays)
{
    const QByteArray lint = "---\nname: lint\n---\nLint it.\n";
    struct Case {
        const char *name;
        // Files before, as {folder key, file, bytes}: "g" global, "p" the project.
        std::vector<std::tuple<const char *, const char *, QByteArray>> before;
        bool withProject;
        // The edited skill's file ("g/lint.md"), none for a new skill.
        std::optional<std::pair<const char *, SkillScope>> edited;
        Editing edit;
        // Files after, as {folder key, file, text or "<missing>"}.
        std::vector<std::tuple<const char *, const char *, QString>> after;
        // The error line; a refused save writes nothing.
        QString error {};
    };
    const QByteArray tidy = "---\nname: tidy\n---\nTidy up.\n";
    const Case cases[] = {
        {"no project: global", {}, false, std::nullopt, {"Review", "Look it over", "Check {git_diff}", ""},
            {{"g", "review.md", "---\nname: review\ndescription: Look it over\n---\nCheck {git_diff}\n"}}},
        {"new in a project: the project's folder", {}, true, std::nullopt, {"review", "", "  Check.  ", ""},
            {{"p", "review.md", "---\nname: review\n---\nCheck.\n"}, {"g", "review.md", "<missing>"}}},
        {"a project skill made global leaves its file", {{"p", "lint.md", lint}}, true,
            std::pair {"p/lint.md", SkillScope::project}, {"lint", "", "Lint it.", "global"},
            {{"p", "lint.md", QString::fromUtf8(lint)}, {"g", "lint.md", QString::fromUtf8(lint)}}},
        {"renaming a global skill replaces its file", {{"g", "lint.md", lint}}, false,
            std::pair {"g/lint.md", SkillScope::global}, {"tidy", "", "Lint it.", ""},
            {{"g", "lint.md", "<missing>"}, {"g", "tidy.md", "---\nname: tidy\n---\nLint it.\n"}}},
        // A name taken in the same folder never loses the skill that has it.
        {"a new skill under a taken name is refused", {{"g", "lint.md", lint}}, false, std::nullopt,
            {"lint", "", "Lint harder.", ""}, {{"g", "lint.md", QString::fromUtf8(lint)}},
            "A skill named /lint already exists here."},
        {"renaming onto a taken name is refused", {{"g", "lint.md", lint}, {"g", "tidy.md", tidy}}, false,
            std::pair {"g/lint.md", SkillScope::global}, {"tidy", "", "Lint it.", ""},
            {{"g", "lint.md", QString::fromUtf8(lint)}, {"g", "tidy.md", QString::fromUtf8(tidy)}},
            "A skill named /tidy already exists here."},
        {"moving onto a name taken in the other folder is refused",
            {{"p", "lint.md", lint}, {"g", "lint.md", "---\nname: lint\n---\nThe global one.\n"}}, true,
            std::pair {"p/lint.md", SkillScope::project}, {"lint", "", "Lint it.", "global"},
            {{"p", "lint.md", QString::fromUtf8(lint)}, {"g", "lint.md", "---\nname: lint\n---\nThe global one.\n"}},
            "A skill named /lint already exists here."},
        {"saving a skill under its own name rewrites it", {{"g", "lint.md", lint}}, false,
            std::pair {"g/lint.md", SkillScope::global}, {"lint", "", "Lint harder.", ""},
            {{"g", "lint.md", "---\nname: lint\n---\nLint harder.\n"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SkillWorld world;
        // Key "g" maps to the world's global folder; any other key maps to the skills folder of
        // the project "shop".
        const auto folder = [&](const char *key) {
            return QString::fromLatin1(key) == QStringLiteral("g") ? world.globalDir() : world.projectDir("shop");
        };
        for (const auto &[key, file, bytes] : c.before)
            SkillWorld::writeFile(folder(key), QString::fromLatin1(file), bytes);
        std::optional<Skill> edited;
        if (c.edited) {
            // The edited entry reads like "g/lint.md": its first character is the folder key and
            // the file name starts at index 2.
            const QString path = QDir(folder(QByteArray(c.edited->first, 1).constData()))
                                     .filePath(QString::fromLatin1(c.edited->first + 2));
            // Every edited row points at a lint.md, so "lint" is passed as the name the parsed
            // skill falls back on.
            edited = parseSkill(SkillWorld::readFile(path), QStringLiteral("lint"), c.edited->second, path);
            ASSERT_TRUE(edited);
        }
        // An empty project directory makes the model behave as if no project were open.
        const QString projectDir = c.withProject ? world.project("shop") : QString();
        EXPECT_EQ(saveThrough(world, projectDir, edited, c.edit), c.error);
        for (const auto &[key, file, text] : c.after)
            EXPECT_EQ(SkillWorld::readFile(QDir(folder(key)).filePath(QString::fromLatin1(file))), text)
                << key << "/" << file;
    }
}

// One model goes through three saves. A built-in name is refused at once; a project save fails
// later because ".nobra" is a file; then, after switching to global scope, the same fields save.
TEST(SkillEditorSaveTest, ARefusedOrFailedSaveKeepsTheEditorOpen)
{
    SkillWorld world;
    // ".nobra" is a file: the project's skills folder cannot be made.
    SkillWorld::writeFile(world.project("blocked"), QStringLiteral(".nobra"), "not a folder");

    SkillEditorModel model;
    model.setScope(&world.scope());
    model.setProjectDir(world.project("blocked"));
    QSignalSpy saved(&model, &SkillEditorModel::saved);

    model.save(QStringLiteral("plan"), QString(), QStringLiteral("Plan."));
    // No spin is needed here: the name check sets the error line before save returns, and saving
    // is already false.
    EXPECT_EQ(model.errorText(), QStringLiteral("\"/plan\" is a built-in command. Pick another name."));
    EXPECT_FALSE(model.saving());

    model.save(QStringLiteral("ship"), QString(), QStringLiteral("Ship."));
    // The folder failure only surfaces after the asynchronous write, so the test waits for the
    // error line.
    ASSERT_TRUE(spinUntil([&] { return !model.errorText().isEmpty(); }));
    EXPECT_TRUE(model.errorText().startsWith(QStringLiteral("Could not save: Could not create the folder ")))
        << model.errorText().toStdString();
    EXPECT_FALSE(model.saving());
    // The saved signal is withheld for both the refused and the failed save, which is what keeps
    // the editor open.
    EXPECT_EQ(saved.count(), 0);

    // The same fields go to all projects once the user says so.
    model.setSkillScope(QStringLiteral("global"));
    model.save(QStringLiteral("ship"), QString(), QStringLiteral("Ship."));
    ASSERT_TRUE(spinUntil([&] { return saved.count() == 1; }));
    // The global file gets front matter with only the name, because the description was empty.
    EXPECT_EQ(SkillWorld::readFile(QDir(world.globalDir()).filePath("ship.md")),
        QStringLiteral("---\nname: ship\n---\nShip.\n"));
}

// An imported skill is a skill plus a non-empty importedFrom: it shows "New skill", an Install
// button and a warning banner. The scope choice appears only when a project folder is set.
TEST(SkillEditorModelTest, TextsForNewEditedAndImportedSkills)
{
    SkillWorld world;
    struct Case {
        const char *name;
        std::optional<Skill> skill;
        QString importedFrom;
        QString projectDir;
        QString title, saveLabel, banner, scope, hint;
        bool scopeChoice;
    };
    const QString projectHint
        = QStringLiteral("Saved in the project as .nobra/skills/, so it can be committed and shared.");
    const QString globalHint = QStringLiteral("Saved in Varnel, available in every project.");
    const Case cases[] = {
        {"new from settings", std::nullopt, QString(), QString(), "New skill", "Save", "", "global", globalHint, false},
        {"new in a chat", std::nullopt, QString(), "/p", "New skill", "Save", "", "project", projectHint, true},
        {"existing", Skill {.name = "lint", .body = "x", .scope = SkillScope::global, .path = "/g/lint.md"}, QString(),
            "/p", "Edit /lint", "Save", "", "global", globalHint, true},
        {"imported", Skill {.name = "lint", .body = "x"}, "lint.md", "/p", "New skill", "Install",
            "From lint.md. Read it before saving: everything below is sent to the agent when you run it.", "project",
            projectHint, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SkillEditorModel model;
        model.setScope(&world.scope());
        // "/p" only needs to be non-empty here; nothing is written, so no real folder is required.
        model.setProjectDir(c.projectDir);
        if (c.skill)
            model.setSkill(skillToMap(*c.skill));
        model.setImportedFrom(c.importedFrom);
        EXPECT_EQ(model.title(), c.title);
        EXPECT_EQ(model.saveLabel(), c.saveLabel);
        EXPECT_EQ(model.bannerText(), c.banner);
        EXPECT_EQ(model.skillScope(), c.scope);
        EXPECT_EQ(model.scopeHint(), c.hint);
        EXPECT_EQ(model.showScopeChoice(), c.scopeChoice);
        // initialName echoes the loaded skill's name, or is empty for a new skill.
        EXPECT_EQ(model.initialName(), c.skill ? c.skill->name : QString());
    }
}
