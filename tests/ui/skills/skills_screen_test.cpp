/*
 * Renders SkillsPage.qml in a SkillWorld for screenshot tests. Each Case chooses whether the page
 * gets a project folder and the sample skills, and may change the world before the page loads. It
 * then drives the page through its QML functions and the dialog and editor models. takeScreenshots
 * captures the result and checks that each expected text is shown. The list cases cover the
 * dialog's states, and the editor cases cover new, edit, import and validation errors.
 */
#include "app/scope/async_value.h"
#include "app/skill_providers.h"
#include "harness/async_helpers.h"
#include "ui/shell/file_picker.h"
#include "ui/skills/skill_world.h"
#include "ui/view_items.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace view_testing;
using testing_support::spinUntil;

namespace {

const QString intro = QStringLiteral("A skill is a saved set of instructions you run as a slash command");
const QString banner = QStringLiteral("Read it before saving: everything below is sent to the agent when you run it.");

// Calls a QML function on the page with up to three QVariant arguments. Unused slots stay default
// QGenericArguments, which invokeMethod treats as absent.
void call(QQuickItem *root, const char *function, const QVariantList &arguments = {})
{
    QGenericArgument args[3];
    for (qsizetype i = 0; i < arguments.size(); ++i)
        args[i] = Q_ARG(QVariant, arguments[i]);
    QMetaObject::invokeMethod(root, function, args[0], args[1], args[2]);
}

// The list dialog's model, reached through the page's dialog property.
QObject *dialogModel(QQuickItem *root)
{
    return root->property("dialog").value<QObject *>()->property("model").value<QObject *>();
}

// The open editor item, or null while no editor is open.
QObject *editor(QQuickItem *root)
{
    return root->property("editor").value<QObject *>();
}

// Clicks the middle of the named item, as the user would (popups included).
void click(QQuickItem *root, const QString &objectName)
{
    // The search starts at the window's content item rather than the page, so items shown in
    // popups are found too.
    QQuickItem *item = findShown(root->window()->contentItem(), objectName);
    ASSERT_TRUE(item) << objectName.toStdString();
    view_testing::click(item);
}

// openDialog starts the load, and listReady signals that the list has arrived.
void openList(QQuickItem *root)
{
    call(root, "openDialog");
    spinUntil([root] { return root->property("listReady").toBool(); });
    // Its rows are made when the list is laid out.
    EXPECT_TRUE(waitUntilStill(*root->window()));
}

// Writes three global skills, one with a name and description long enough to be cut, and one
// project skill in "shop".
void fillSkills(SkillWorld &world)
{
    SkillWorld::writeFile(world.globalDir(), "review.md",
        "---\nname: review\ndescription: Review the current changes for bugs and missing tests\n---\nReview these "
        "changes for bugs and missing tests.\nList problems by severity.\n\n{git_diff}\n");
    SkillWorld::writeFile(world.globalDir(), "changelog.md", "---\nname: changelog\n---\nWrite the changelog entry.\n");
    SkillWorld::writeFile(world.globalDir(), "a-very-long-skill-name-that-gets-cut.md",
        "---\nname: a-very-long-skill-name-that-gets-cut\ndescription: Its description is long as well, so that it "
        "has to be cut with an ellipsis at the end of the row\n---\nLong.\n");
    SkillWorld::writeFile(world.projectDir("shop"), "deploy.md",
        "---\nname: deploy\ndescription: Ship the shop to staging\n---\nDeploy {branch}.\n");
}

// setUp runs on the world before the page is made, and prepare runs on the loaded page. prepare
// may run more than once, so steps that change state first check whether they already happened.
struct Case {
    const char *name;
    bool withProject;
    bool withSkills;
    std::function<void(SkillWorld &)> setUp;
    std::function<void(SkillWorld &, QQuickItem *)> prepare;
    QStringList expectedTexts;
};

void shoot(const Case &c)
{
    SCOPED_TRACE(c.name);
    SkillWorld world;
    if (c.withSkills)
        fillSkills(world);
    if (c.setUp)
        c.setUp(world);
    // Without a project folder, the page is opened as from settings and shows only global skills.
    const QStringList written = takeScreenshots(world,
        {.family = QStringLiteral("skills"),
            .name = QString::fromLatin1(c.name),
            .qml = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/SkillsPage.qml")),
            .properties = {{"projectDir", c.withProject ? world.project("shop") : QString()}},
            .expectedTexts = c.expectedTexts,
            .prepare = [&](QQuickItem *root) {
                c.prepare(world, root);
            }});
    // Each case is expected to write four screenshots.
    EXPECT_EQ(written.size(), 4);
}

} // namespace

TEST(SkillsScreenTest, TheList)
{
    const Case cases[] = {
        {"list", true, true, {}, [](SkillWorld &, QQuickItem *root) { openList(root); },
            {"Skills", intro, "/review", "Review the current changes", "/deploy", "Ship the shop to staging",
                "This project", "All projects", "/changelog", "Import file", "From URL", "Close", "New skill"}},
        {"empty", false, false, {}, [](SkillWorld &, QQuickItem *root) { openList(root); },
            {"No skills yet. Create one, or import a .md file."}},
        {"link-out", true, true,
            [](SkillWorld &world) {
                // A cloned repository's skill that is a link to a file outside the project.
                const QString secret = SkillWorld::writeFile(world.path("elsewhere"), "notes.txt", "Secret.\n");
                QFile::link(secret, world.projectDir("shop") + "/audit.md");
            },
            [](SkillWorld &, QQuickItem *root) { openList(root); },
            {"/deploy", "audit.md was not read: it is a link to a file outside the project."}},
        {"loading", false, false,
            [](SkillWorld &world) {
                // A list that never arrives: the spinner stays.
                auto pending = std::make_shared<AsyncValue<QList<Skill>>>();
                world.scope().override(
                    skillsProvider, [pending](const Ref &, const std::optional<QString> &) { return pending; });
            },
            [](SkillWorld &, QQuickItem *root) { call(root, "openDialog"); }, {"Skills", intro, "New skill"}},
        {"delete-confirm", true, true, {},
            [](SkillWorld &, QQuickItem *root) {
                openList(root);
                // Clicking only while the confirmation is hidden stops a repeated prepare from
                // clicking again once it is open.
                if (!root->property("dialog")
                        .value<QObject *>()
                        ->property("confirmation")
                        .value<QObject *>()
                        ->property("visible")
                        .toBool())
                    click(root, "delete-review");
            },
            {"Delete /review?", "The file is removed:", "review.md", "Cancel", "Delete"}},
        {"delete-failed", false, true, {},
            [](SkillWorld &world, QQuickItem *root) {
                openList(root);
                // The file became a folder with something in it since the list was read.
                const QString path = QDir(world.globalDir()).filePath("changelog.md");
                // Only the first run swaps the file for a non-empty folder; later runs find the
                // folder already there.
                if (QFileInfo(path).isFile()) {
                    QFile::remove(path);
                    QDir().mkpath(path + "/inside");
                }
                // removeSkill is called on the model directly, without the confirmation; the wait
                // is for its error text.
                QMetaObject::invokeMethod(dialogModel(root), "removeSkill", Q_ARG(QString, "changelog"));
                spinUntil([root] { return !dialogModel(root)->property("errorText").toString().isEmpty(); });
            },
            {"Could not remove ", "changelog.md"}},
        {"import-unreadable", false, true, {},
            [](SkillWorld &world, QQuickItem *root) {
                openList(root);
                // A picked path that does not exist makes the read fail with "Could not read".
                world.filePicker().setAnswer(world.path("downloads") + "/gone.md");
                QMetaObject::invokeMethod(dialogModel(root), "importFile");
                spinUntil([root] { return !dialogModel(root)->property("errorText").toString().isEmpty(); });
            },
            {"Could not read ", "gone.md"}},
        {"link", false, true, {},
            [](SkillWorld &, QQuickItem *root) {
                openList(root);
                // The link dialog opens with the link already filled in.
                call(root, "openLinkDialog", {QStringLiteral("https://github.com/user/repo/blob/main/review.md")});
            },
            {"Install a skill from a link", "You will see the whole file before it is saved.", "Cancel", "Download"}},
        {"download-failed", false, true, {},
            [](SkillWorld &, QQuickItem *root) {
                openList(root);
                // A plain http link fails; the wait ends once downloading is false again.
                call(root, "download", {QStringLiteral("http://example.com/review.md")});
                spinUntil([root] { return !dialogModel(root)->property("downloading").toBool(); });
            },
            {"Could not download: "}},
    };
    for (const Case &c : cases)
        shoot(c);
}

TEST(SkillsScreenTest, TheEditor)
{
    const Case cases[] = {
        {"editor-new", true, true, {}, [](SkillWorld &, QQuickItem *root) { call(root, "openNewEditor"); },
            {"New skill", "Command", "review", "Description", "Review the current changes",
                "Instructions for the agent", "List problems by severity.", "{git_diff}", "{git_status}", "{branch}",
                "{project_name}", "{project_path}", "{date}", "{file:path}", "This project", "All projects",
                "Saved in the project as .nobra/skills/, so it can be committed and shared.", "Cancel", "Save"}},
        {"editor-edit-settings", false, true, {},
            [](SkillWorld &, QQuickItem *root) {
                openList(root);
                // Opens the editor by clicking the review row, but only while no editor is open.
                if (!editor(root))
                    click(root, "skill-row-review");
            },
            {"Edit /review", "Review the current changes for bugs and missing tests", "{git_diff}", "Save"}},
        {"editor-import", true, true, {},
            [](SkillWorld &, QQuickItem *root) {
                // openImport takes the name, the body and the source link, which the editor shows
                // in its "From ..." line.
                call(root, "openImport",
                    {QStringLiteral("fix-bugs"),
                        QStringLiteral("# Fix\n\nFind the bug, write a test that shows it, then fix it.\n\n{git_diff}"),
                        QStringLiteral("https://github.com/user/repo/blob/main/fix-bugs.md")});
            },
            {"From https://github.com/user/repo/blob/main/fix-bugs.md.", banner, "Install", "fix-bugs",
                "Find the bug, write a test"}},
        {"editor-errors", true, true, {},
            [](SkillWorld &, QQuickItem *root) {
                call(root, "openNewEditor");
                // "plan" is a built-in command name, so saving fails; the wait polls the editor
                // model's errorText.
                call(root, "typeAndSave", {QStringLiteral("plan"), QStringLiteral("Plan it.")});
                spinUntil([root] {
                    return !editor(root)
                                ->property("model")
                                .value<QObject *>()
                                ->property("errorText")
                                .toString()
                                .isEmpty();
                });
            },
            {"\"/plan\" is a built-in command. Pick another name."}},
        {"editor-empty-body", false, false, {},
            [](SkillWorld &, QQuickItem *root) {
                call(root, "openNewEditor");
                // A body made only of blanks is refused as empty.
                call(root, "typeAndSave", {QStringLiteral("ship"), QStringLiteral("  ")});
            },
            {"Write what the agent should do."}},
    };
    for (const Case &c : cases)
        shoot(c);
}
