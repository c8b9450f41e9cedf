/*
 * Tests the editor behind the project instructions dialog: it reads a folder's instructions file
 * asynchronously, reports loading, and saves typed text through a write function. setFileAccess
 * replaces the read and write coroutines, so a test can hold a read open, make a write fail, or
 * let a read outlive the editor. setFolder starts the read; canSave is false while loading and
 * after a save starts. The dialog tests load a QML page in a ViewWorld, open the dialog, wait
 * until it is loaded, and take screenshots that must show the expected texts.
 */
#include "conversation/instructions.h"
#include "harness/async_helpers.h"
#include "support/file_error.h"
#include "support/spawn.h"
#include "ui/chat/project_instructions_editor.h"
#include "ui/view_world.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::spinUntil;

namespace {

// Returns a "<missing>" marker when the file cannot be opened, so a missing file compares unequal
// to an empty one.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(ProjectInstructionsEditorTest, ASlowReadNeverLetsAnEmptyEditorOverwriteTheFile)
{
    QTemporaryDir dir;
    writeFile(Instructions::pathIn(dir.path()), "- Keep the tests green\n");
    bool release = false;
    ProjectInstructionsEditor editor;
    // The read polls every 10 ms until release is set and only then does the real read; the write
    // goes straight to the real write.
    editor.setFileAccess(
        [&release](QString folder) -> QCoro::Task<QString> {
            while (!release) {
                QTimer timer;
                timer.start(10);
                co_await timer;
            }
            co_return co_await Instructions::readProject(folder);
        },
        [](QString folder, QString text) { return Instructions::writeProject(folder, text); });
    editor.setFolder(dir.path());

    // While the read is held, the editor is loading and will not save.
    EXPECT_TRUE(editor.loading());
    EXPECT_FALSE(editor.canSave());
    // Whatever the save starts has ended; the held read goes on.
    const int reading = varnel::runningSpawnedTasks();
    // An empty save during the load must never reach the write; the file keeps its text
    // afterwards.
    editor.save(QString());
    ASSERT_TRUE(testing_support::spawnedTasksDownTo(reading));
    EXPECT_EQ(readFile(Instructions::pathIn(dir.path())), QStringLiteral("- Keep the tests green\n"));

    // Releasing the read lets the load finish; only then does saving become possible.
    release = true;
    ASSERT_TRUE(spinUntil([&] { return !editor.loading(); }));
    EXPECT_EQ(editor.loadedText(), QStringLiteral("- Keep the tests green\n"));
    EXPECT_TRUE(editor.canSave());
}

TEST(ProjectInstructionsEditorTest, SavesAsTypedAndABlankTextDeletesTheFile)
{
    struct Case {
        const char *name;
        QByteArray before; // empty: no file
        QString typed;
        QString after; // "<missing>": no file afterwards
    };
    // A typed text with no line feed at its end gets one; whitespace-only text deletes the file;
    // empty text with no file leaves none behind.
    const Case cases[] = {
        {"new text ends with a line feed", "", QStringLiteral("  - Use tabs"), QStringLiteral("  - Use tabs\n")},
        {"replaces the file", "old\n", QStringLiteral("new\n"), QStringLiteral("new\n")},
        {"blank deletes it", "old\n", QStringLiteral(" \n\t\n"), QStringLiteral("<missing>")},
        {"empty with no file creates nothing", "", QString(), QStringLiteral("<missing>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // An empty before means the folder starts with no file.
        if (!c.before.isEmpty())
            writeFile(Instructions::pathIn(dir.path()), c.before);
        ProjectInstructionsEditor editor;
        QSignalSpy saved(&editor, &ProjectInstructionsEditor::saved);
        editor.setFolder(dir.path());
        // Saving is possible only once the load has ended, so this also waits for loadedText.
        ASSERT_TRUE(spinUntil([&] { return editor.canSave(); }));
        EXPECT_EQ(editor.loadedText(), QString::fromUtf8(c.before));
        editor.save(c.typed);
        // canSave drops as soon as save is called, before the write has ended.
        EXPECT_FALSE(editor.canSave());
        ASSERT_TRUE(spinUntil([&] { return saved.count() == 1; }));
        EXPECT_EQ(readFile(Instructions::pathIn(dir.path())), c.after);
        // Saving stays set: the dialog closes and takes no second press.
        EXPECT_TRUE(editor.saving());
    }
}

TEST(ProjectInstructionsEditorTest, AFailedSaveShowsItsErrorUntilTheNextSave)
{
    int writes = 0;
    ProjectInstructionsEditor editor;
    // The read always gives fixed text; the write counts its calls, waits 10 ms and then throws a
    // FileError.
    editor.setFileAccess([](QString) -> QCoro::Task<QString> { co_return QStringLiteral("kept\n"); },
        [&writes](QString, QString) -> QCoro::Task<> {
            ++writes;
            QTimer timer;
            timer.start(10);
            co_await timer;
            throw FileError(QStringLiteral("Permission denied"));
            co_return;
        });
    QSignalSpy saved(&editor, &ProjectInstructionsEditor::saved);
    editor.setFolder(QStringLiteral("/nowhere"));
    ASSERT_TRUE(spinUntil([&] { return editor.canSave(); }));

    editor.save(QStringLiteral("mine"));
    ASSERT_TRUE(spinUntil([&] { return !editor.saveError().isEmpty(); }));
    // The error reads as the file's name with the FileError's message after it.
    EXPECT_EQ(editor.saveError(), QStringLiteral("Could not save NOBRA.md: Permission denied"));
    // After a failed write, saving is possible again and no saved signal has fired.
    EXPECT_TRUE(editor.canSave());
    EXPECT_EQ(saved.count(), 0);

    // A new save clears the old error at once, before its own write ends; the wait then sees the
    // second write and the end of the save.
    editor.save(QStringLiteral("mine"));
    EXPECT_TRUE(editor.saveError().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return writes == 2 && editor.canSave(); }));
}

TEST(ProjectInstructionsEditorTest, AnEditorGoneBeforeItsReadEndsQuietly)
{
    bool release = false;
    auto editor = std::make_unique<ProjectInstructionsEditor>();
    // The read outlives the editor and with it the function it was started by, so the flag is
    // handed to the coroutine as a parameter, which lives in its frame, not as a capture.
    const auto slowRead = +[](const bool *release) -> QCoro::Task<QString> {
        while (!*release) {
            QTimer timer;
            timer.start(10);
            co_await timer;
        }
        co_return QStringLiteral("late");
    };
    // The wrapper keeps release by reference but hands only its address to the coroutine, which
    // keeps it in its own frame.
    editor->setFileAccess([&release, slowRead](QString) { return slowRead(&release); },
        [](QString, QString) -> QCoro::Task<> { co_return; });
    editor->setFolder(QStringLiteral("/somewhere"));
    // The editor is destroyed while its read is still held, and the read is released only
    // afterwards.
    editor.reset();
    release = true;
    // The read ends after the editor went, and touches nothing of it.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
}

TEST(ProjectInstructionsDialogTest, LoadedSavedAndFailedStates)
{
    ViewWorld world;
    const QString project = world.path(QStringLiteral("shop"));
    writeFile(Instructions::pathIn(project), "- Run the linter first\n");
    const QString page = QStringLiteral(VIEW_TEST_QML_DIR "/ProjectInstructionsPage.qml");

    // An existing file: the dialog shows the project's name, the file's name, its content and both
    // buttons.
    takeScreenshots(world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("instructions"),
            .qml = QUrl::fromLocalFile(page),
            .properties = {{QStringLiteral("folder"), project}},
            .expectedTexts = {QStringLiteral("Instructions for shop"), QStringLiteral("Saved as NOBRA.md"),
                QStringLiteral("- Run the linter first"), QStringLiteral("Cancel"), QStringLiteral("Save")},
            .prepare = [](QQuickItem *root) {
                // Each prepare step opens the dialog and waits for the page's loaded property
                // before the screenshot.
                QMetaObject::invokeMethod(root, "openDialog");
                spinUntil([root] { return root->property("loaded").toBool(); });
            }});

    // No NOBRA.md yet: an empty editor with the example as its hint.
    takeScreenshots(world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("instructions-empty"),
            .qml = QUrl::fromLocalFile(page),
            .properties = {{QStringLiteral("folder"), world.path(QStringLiteral("fresh"))}},
            .expectedTexts = {QStringLiteral("- Use TypeScript strict mode"),
                QStringLiteral("- Run npm test before saying a task is done"),
                QStringLiteral("- Never edit files in vendor/")},
            .prepare = [](QQuickItem *root) {
                QMetaObject::invokeMethod(root, "openDialog");
                spinUntil([root] { return root->property("loaded").toBool(); });
            }});

    // A folder that cannot hold the file: the error shows under the editor, the text stays.
    const QString missing = world.path(QStringLiteral("gone")) + QStringLiteral("/not/here");
    // A folder path that does not exist, so the save fails and the error text shows beside the
    // typed text.
    takeScreenshots(world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("instructions-error"),
            .qml = QUrl::fromLocalFile(page),
            .properties = {{QStringLiteral("folder"), missing}},
            .expectedTexts = {QStringLiteral("Could not save NOBRA.md: "), QStringLiteral("- Always answer in French")},
            .prepare = [](QQuickItem *root) {
                QMetaObject::invokeMethod(root, "openDialog");
                spinUntil([root] { return root->property("loaded").toBool(); });
                // Types the text and saves it through the page, passing the text as a QVariant,
                // then waits for the page's saveError to fill.
                QMetaObject::invokeMethod(
                    root, "typeAndSave", Q_ARG(QVariant, QStringLiteral("- Always answer in French")));
                spinUntil([root] { return !root->property("saveError").toString().isEmpty(); });
            }});
}

TEST(ProjectInstructionsDialogTest, ANobraFileLinkingOutOfTheProjectIsNamedAndNeverWrittenThrough)
{
    ViewWorld world;
    const QString project = world.path(QStringLiteral("cloned"));
    const QString outside = world.path(QStringLiteral("elsewhere")) + QStringLiteral("/notes.txt");
    writeFile(outside, "Not the project's.\n");
    // The project's instructions file is made a symlink to a file in another folder.
    ASSERT_TRUE(QFile::link(outside, Instructions::pathIn(project)));
    const QString notice = QStringLiteral(
        "NOBRA.md is a link to a file outside the project: it is not read, and saving will not write through it.");

    ProjectInstructionsEditor editor;
    editor.setFolder(project);
    ASSERT_TRUE(spinUntil([&] { return editor.canSave(); }));
    // The link is named in a notice and is not followed, so the loaded text stays empty.
    EXPECT_EQ(editor.notice(), notice);
    EXPECT_EQ(editor.loadedText(), QString());
    editor.save(QStringLiteral("- Mine"));
    ASSERT_TRUE(spinUntil([&] { return !editor.saveError().isEmpty(); }));
    EXPECT_EQ(editor.saveError(),
        QStringLiteral("Could not save NOBRA.md: it is a link to a file outside the project, and saving never writes "
                       "through such a link."));
    // The save failed without touching the target, and the link is still a link.
    EXPECT_EQ(readFile(outside), QStringLiteral("Not the project's.\n"));
    EXPECT_TRUE(QFileInfo(Instructions::pathIn(project)).isSymLink());

    // The dialog says so as soon as it opens.
    takeScreenshots(world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("instructions-link-out"),
            .qml = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ProjectInstructionsPage.qml")),
            .properties = {{QStringLiteral("folder"), project}},
            .expectedTexts = {notice},
            .prepare = [](QQuickItem *root) {
                QMetaObject::invokeMethod(root, "openDialog");
                spinUntil([root] { return root->property("loaded").toBool(); });
            }});
}
