/*
 * Drives SkillsDialogModel against a SkillWorld. Skill files are written into the world's global
 * and project folders, and a model is made over a project folder, or over none as when opened from
 * settings. The tests then spin the event loop until the model's loads, deletes, imports and
 * downloads settle. They check the listed rows with their scope labels, the row signals on reload,
 * notes on links out of the project, loading and empty states, error texts, and that importReady
 * carries a skill map plus its source. Download tests serve files over TLS from a LoopbackServer,
 * with a downloader that accepts the test certificate.
 */
#include "app/scope/async_value.h"
#include "app/skill_providers.h"
#include "conversation/skill_downloader.h"
#include "harness/async_helpers.h"
#include "harness/loopback_server.h"
#include "harness/model_contract.h"
#include "ui/shell/file_picker.h"
#include "ui/skills/skill_editor_model.h"
#include "ui/skills/skill_world.h"
#include "ui/skills/skills_dialog_model.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::CannedResponse;
using testing_support::LoopbackServer;
using testing_support::spinUntil;
using testing_support::TestCertificate;
using testing_support::TrustingClient;

namespace {

// Front-matter skill files shared by the tests; review's body keeps a placeholder, which must
// survive the round trip.
const QByteArray review = "---\nname: review\ndescription: Look it over\n---\nCheck {git_diff}\n";
const QByteArray lint = "---\nname: lint\n---\nLint it.\n";

// Builds each row as "/name label". The row index is the list's size before the append, so the
// scope label comes from the same row as the skill being added.
QStringList names(const SkillsDialogModel &model)
{
    QStringList list;
    for (const Skill &skill : model.skills()->skills())
        list << skillCommandLabel(skill.name) + QLatin1Char(' ')
                + model.skills()
                      ->data(model.skills()->index(static_cast<int>(list.size())), SkillListModel::ScopeLabelRole)
                      .toString();
    return list;
}

// Checks the list model's contract first, then gives the model its project folder before the
// scope. An empty folder stands for the settings view, where only global skills are listed.
std::unique_ptr<SkillsDialogModel> dialogOver(SkillWorld &world, const QString &projectDir)
{
    auto model = std::make_unique<SkillsDialogModel>();
    testing_support::checkModelContract(model->skills());
    model->setProjectDir(projectDir);
    model->setScope(&world.scope());
    return model;
}

} // namespace

// A project skill named like a global one takes its place and is labelled "This project"; with no
// project folder, only the global copy shows. Rows are expected in name order.
TEST(SkillsDialogModelTest, ListsGlobalAndProjectSkillsAndReloadsWithoutBlinking)
{
    SkillWorld world;
    SkillWorld::writeFile(world.globalDir(), "review.md", review);
    SkillWorld::writeFile(world.globalDir(), "lint.md", lint);
    SkillWorld::writeFile(world.projectDir("shop"), "lint.md", "---\nname: lint\ndescription: Ours\n---\nLint ours.\n");

    auto inProject = dialogOver(world, world.project("shop"));
    ASSERT_TRUE(spinUntil([&] { return !inProject->loading(); }));
    EXPECT_EQ(names(*inProject), (QStringList {"/lint This project", "/review All projects"}));
    EXPECT_FALSE(inProject->empty());

    auto fromSettings = dialogOver(world, QString());
    ASSERT_TRUE(spinUntil([&] { return !fromSettings->loading(); }));
    EXPECT_EQ(names(*fromSettings), (QStringList {"/lint All projects", "/review All projects"}));

    // A reload merges the new list in: the rows that stay are never removed on the way.
    SkillWorld::writeFile(world.globalDir(), "ship.md", "Ship it.");
    // The spies are attached before the reload, so any row removal or reset during the merge is
    // counted.
    QSignalSpy removed(inProject->skills(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(inProject->skills(), &QAbstractItemModel::modelReset);
    inProject->reload();
    // Loading stays false during a reload, so the old rows stay on show while the new list is
    // read.
    EXPECT_FALSE(inProject->loading());
    ASSERT_TRUE(spinUntil([&] { return inProject->skills()->count() == 3; }));
    EXPECT_EQ(names(*inProject), (QStringList {"/lint This project", "/review All projects", "/ship All projects"}));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
}

// A link in the project's skills folder that points outside the project is not listed. Instead it
// is reported by file name in notFollowed.
TEST(SkillsDialogModelTest, NamesTheSkillFilesThatLinkOutOfTheProject)
{
    SkillWorld world;
    SkillWorld::writeFile(world.projectDir("shop"), "lint.md", lint);
    const QString secret = SkillWorld::writeFile(world.path("elsewhere"), "secret.txt", review);
    ASSERT_TRUE(QFile::link(secret, world.projectDir("shop") + "/review.md"));

    auto model = dialogOver(world, world.project("shop"));
    ASSERT_TRUE(spinUntil([&] { return !model->loading(); }));
    EXPECT_EQ(names(*model), (QStringList {"/lint This project"}));
    EXPECT_EQ(model->notFollowed(),
        (QStringList {QStringLiteral("review.md was not read: it is a link to a file outside the project.")}));

    // Once the link is gone, so is the sentence.
    ASSERT_TRUE(QFile::remove(world.projectDir("shop") + "/review.md"));
    model->reload();
    // notFollowed is rebuilt on each load, so it empties once the link is gone.
    ASSERT_TRUE(spinUntil([&] { return model->notFollowed().isEmpty(); }));
}

// A provider value that never resolves keeps loading true and empty false, so the spinner shows
// rather than the empty text. A later error ends the loading and counts as empty.
TEST(SkillsDialogModelTest, SpinnerWhileTheFirstLoadRunsThenEmptyWhenItFails)
{
    SkillWorld world;
    auto pending = std::make_shared<AsyncValue<QList<Skill>>>();
    world.scope().override(skillsProvider, [pending](const Ref &, const std::optional<QString> &) { return pending; });
    auto model = dialogOver(world, QString());
    EXPECT_TRUE(model->loading());
    EXPECT_FALSE(model->empty());

    // The error is seen without spinning: loading and empty change as soon as setError is called.
    pending->setError(QStringLiteral("unreadable"));
    EXPECT_FALSE(model->loading());
    EXPECT_TRUE(model->empty());
}

TEST(SkillsDialogModelTest, DeleteRemovesTheFileAndAFailureIsShown)
{
    SkillWorld world;
    const QString reviewPath = SkillWorld::writeFile(world.globalDir(), "review.md", review);
    const QString lintPath = SkillWorld::writeFile(world.globalDir(), "lint.md", lint);
    auto model = dialogOver(world, QString());
    ASSERT_TRUE(spinUntil([&] { return model->skills()->count() == 2; }));

    // The title and message are looked up by skill name, and the message gives the file's path in
    // native separators.
    EXPECT_EQ(model->deleteTitle("review"), QStringLiteral("Delete /review?"));
    EXPECT_EQ(model->deleteMessage("review"),
        QStringLiteral("The file is removed:\n") + QDir::toNativeSeparators(reviewPath));

    model->removeSkill("review");
    ASSERT_TRUE(spinUntil([&] { return model->skills()->count() == 1; }));
    EXPECT_FALSE(QFile::exists(reviewPath));
    EXPECT_EQ(model->errorText(), QString());

    // The file became a folder with something in it since the list was read: it cannot be removed.
    ASSERT_TRUE(QFile::remove(lintPath));
    // A non-empty folder under the file's name makes the removal fail after the list was read.
    ASSERT_TRUE(QDir().mkpath(lintPath + "/inside"));
    model->removeSkill("lint");
    ASSERT_TRUE(spinUntil([&] { return !model->errorText().isEmpty(); }));
    EXPECT_TRUE(model->errorText().startsWith(QStringLiteral("Could not remove ") + QDir::toNativeSeparators(lintPath)))
        << model->errorText().toStdString();
    // The list was read again and tells the truth: the folder is no skill.
    ASSERT_TRUE(spinUntil([&] { return model->empty(); }));
}

// Importing runs the file picker, reads the picked file in a spawned task, and emits importReady
// with the skill as a map and the file name as its source.
TEST(SkillsDialogModelTest, ImportingAFileOpensTheEditorOrSaysWhyNot)
{
    SkillWorld world;
    const QString picked
        = SkillWorld::writeFile(world.path("downloads"), "Code Review.md", "Review the diff.\n\n{git_diff}\n");
    auto model = dialogOver(world, QString());
    QSignalSpy ready(model.get(), &SkillsDialogModel::importReady);

    world.filePicker().setAnswer(picked);
    model->importFile();
    ASSERT_TRUE(spinUntil([&] { return ready.count() == 1; }));
    const QVariantMap skill = ready.at(0).at(0).toMap();
    // Without front matter, the name comes from "Code Review.md" as "code-review", and the
    // description from the first line of the text.
    EXPECT_EQ(skill.value("name").toString(), QStringLiteral("code-review"));
    EXPECT_EQ(skill.value("description").toString(), QStringLiteral("Review the diff."));
    EXPECT_EQ(skill.value("body").toString(), QStringLiteral("Review the diff.\n\n{git_diff}"));
    EXPECT_EQ(skill.value("scope").toString(), QStringLiteral("global"));
    // An imported skill has no path yet, so its map carries no "path" key.
    EXPECT_FALSE(skill.contains("path"));
    EXPECT_EQ(ready.at(0).at(1).toString(), QStringLiteral("Code Review.md"));

    struct Failure {
        const char *name;
        std::optional<QString> answer;
        QString error; // the start of it; empty: nothing happens
    };
    // A cancelled pick (a nullopt answer) sets no error, while read failures show in errorText. In
    // every row, importReady stays at its one earlier emit.
    const Failure failures[] = {
        {"cancelled", std::nullopt, QString()},
        {"gone since it was picked", world.path("downloads") + "/gone.md", QStringLiteral("Could not read ")},
        {"too large", SkillWorld::writeFile(world.path("downloads"), "big.md", QByteArray(maxSkillFileBytes + 1, 'a')),
            QDir::toNativeSeparators(world.path("downloads") + "/big.md") + " is larger than 100 KB"},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        world.filePicker().setAnswer(f.answer);
        // Waiting for the pick count to rise, then for the spawned tasks to end, ensures the read
        // is over before errorText is checked.
        const int picks = world.filePicker().picks();
        model->importFile();
        ASSERT_TRUE(spinUntil([&] { return world.filePicker().picks() == picks + 1; }));
        ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the import did not end";
        EXPECT_TRUE(model->errorText().startsWith(f.error)) << model->errorText().toStdString();
        EXPECT_EQ(model->errorText().isEmpty(), f.error.isEmpty());
        EXPECT_EQ(ready.count(), 1);
    }

    // A file picked after the dialog closed opens nothing.
    model->setActive(false);
    world.filePicker().setAnswer(picked);
    model->importFile();
    ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the import did not end";
    EXPECT_EQ(ready.count(), 1);
}

// Skips on builds without a TLS backend. The downloader's client factory makes TrustingClients
// that accept the shared test certificate, with a five-second timeout and the same byte limit as
// picked files.
class SkillsDialogDownload : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        ASSERT_FALSE(TestCertificate::shared().certificate.isNull());
        m_world.scope().override(skillDownloaderProvider, [](const Ref &) {
            return std::make_shared<SkillDownloader>(
                [] { return new TrustingClient(TestCertificate::shared().certificate); }, std::chrono::seconds(5),
                maxSkillFileBytes);
        });
        m_model = dialogOver(m_world, m_world.project("shop"));
    }

    // Members are destroyed in reverse order, so the model goes first and the server last.
    LoopbackServer m_server;
    SkillWorld m_world;
    std::unique_ptr<SkillsDialogModel> m_model;
};

TEST_F(SkillsDialogDownload, ADownloadedFileOpensTheEditorWithTheLinkAsItsSource)
{
    m_server.route("/skills/fix-bugs.md", {.body = "# Fix\n\nFind the bug and fix it.\n"});
    QSignalSpy ready(m_model.get(), &SkillsDialogModel::importReady);
    QSignalSpy failed(m_model.get(), &SkillsDialogModel::downloadFailed);
    const QString link = m_server.url("/skills/fix-bugs.md").toString();

    m_model->download(link);
    // downloading turns true as soon as download is called, before any reply arrives.
    EXPECT_TRUE(m_model->downloading());
    ASSERT_TRUE(spinUntil([&] { return ready.count() == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(m_model->downloading());
    EXPECT_EQ(failed.count(), 0);
    const QVariantMap skill = ready.at(0).at(0).toMap();
    EXPECT_EQ(skill.value("name").toString(), QStringLiteral("fix-bugs"));
    EXPECT_EQ(skill.value("body").toString(), QStringLiteral("# Fix\n\nFind the bug and fix it."));
    // For a download, the source passed along is the typed link itself.
    EXPECT_EQ(ready.at(0).at(1).toString(), link);

    // Installing it from a chat puts it in the project, and the list shows it after the reload.
    SkillEditorModel editor;
    editor.setScope(&m_world.scope());
    editor.setProjectDir(m_model->projectDir());
    editor.setSkill(skill);
    editor.setImportedFrom(link);
    QSignalSpy saved(&editor, &SkillEditorModel::saved);
    // Saving with the editor's initial values installs the downloaded skill unchanged. The
    // dialog's project folder puts it in the project's skills folder.
    editor.save(editor.initialName(), editor.initialDescription(), editor.initialBody());
    ASSERT_TRUE(spinUntil([&] { return saved.count() == 1; }));
    // The dialog lists the new file only after a reload.
    m_model->reload();
    ASSERT_TRUE(spinUntil([&] { return m_model->skills()->count() == 1; }));
    EXPECT_EQ(names(*m_model), QStringList {"/fix-bugs This project"});
    EXPECT_TRUE(QFile::exists(m_world.projectDir("shop") + "/fix-bugs.md"));
}

TEST_F(SkillsDialogDownload, AFailedDownloadIsAToastAndOpensNothing)
{
    m_server.route("/missing.md", {.status = 404, .body = "Not Found"});
    // The reply declares 5000 bytes but sends only 10, so the body ends early.
    m_server.route("/cut.md", {.body = "bbbbbbbbbb", .contentLength = 5000});
    struct Case {
        const char *name;
        QString typed;
        QString toast = {}; // empty: any reason will do
    };
    const Case cases[] = {
        {"not found", m_server.url("/missing.md").toString()},
        {"empty field", QString()},
        {"not https", QStringLiteral("http://example.com/a.md")},
        {"cut off", m_server.url("/cut.md").toString(),
            QStringLiteral("Could not download: the connection was cut off.")},
    };
    QSignalSpy ready(m_model.get(), &SkillsDialogModel::importReady);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh spy, so exactly one failure is counted per case.
        QSignalSpy failed(m_model.get(), &SkillsDialogModel::downloadFailed);
        m_model->download(c.typed);
        ASSERT_TRUE(spinUntil([&] { return failed.count() == 1; }, std::chrono::seconds(10)));
        const QString toast = failed.at(0).at(0).toString();
        EXPECT_TRUE(toast.startsWith(QStringLiteral("Could not download: "))) << toast.toStdString();
        // Every toast must carry a reason after the prefix, even in cases that accept any reason.
        EXPECT_GT(toast.size(), QStringLiteral("Could not download: ").size());
        if (!c.toast.isEmpty())
            EXPECT_EQ(toast, c.toast);
        EXPECT_FALSE(m_model->downloading());
    }
    EXPECT_EQ(ready.count(), 0);
}

TEST_F(SkillsDialogDownload, ADownloadEndingAfterTheDialogClosedIsDropped)
{
    m_server.route("/late.md", {.body = "Late."});
    QSignalSpy ready(m_model.get(), &SkillsDialogModel::importReady);
    QSignalSpy failed(m_model.get(), &SkillsDialogModel::downloadFailed);
    m_model->download(m_server.url("/late.md").toString());
    // The dialog closes while the request is in flight. The request still reaches the server once,
    // but its result emits neither signal.
    m_model->setActive(false);
    ASSERT_TRUE(spinUntil([&] { return !m_model->downloading(); }, std::chrono::seconds(10)));
    EXPECT_EQ(m_server.requests().size(), 1);
    EXPECT_EQ(ready.count(), 0);
    EXPECT_EQ(failed.count(), 0);
}
