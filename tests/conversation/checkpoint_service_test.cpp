/*
 * Runs CheckpointService against real git repositories made by the GitSandbox fixture. A restore
 * point is a commit whose parent is HEAD and which holds the work tree's tracked and untracked,
 * non-ignored files. It is kept under a per-chat ref from refFor, without changing the index, HEAD
 * or branches. Restore first saves an undo point under a new id and then writes the point's files
 * back. The service optionally takes a command runner and a per-chat limit, which later tests use
 * to fail, delay, count or order single git subcommands and to observe pruning.
 */
#include "conversation/checkpoint_service.h"

#include "conversation/git_helper.h"
#include "harness/async_helpers.h"
#include "harness/gate.h"
#include "harness/git_sandbox.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::runTask;

namespace {

// Random UUIDs without braces are the ids the service accepts for chats and messages, as the id
// test below requires.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Each test starts with a repository that ignores *.log and has two committed files, with m_head
// holding that first commit.
class CheckpointTest : public testing_support::GitSandbox
{
protected:
    void SetUp() override
    {
        GitSandbox::SetUp();
        m_repo = initRepo("project");
        writeFile(m_repo + "/.gitignore", "*.log\n");
        writeFile(m_repo + "/tracked.txt", "tracked v1\n");
        writeFile(m_repo + "/doomed.txt", "the agent deletes this\n");
        m_head = commitAll(m_repo);
    }

    QByteArray indexBytes() { return readFile(m_repo + "/.git/index"); }
    // HEAD's commit followed by every branch ref, so a restore that moved HEAD or any branch would
    // change this text.
    QString headState() { return git(m_repo, {"rev-parse", "HEAD"}) + git(m_repo, {"for-each-ref", "refs/heads"}); }

    // Runs create on the fixture's service within 30 seconds. Returns the point's commit, or an
    // empty string after recording a failure when no point was made.
    QString create(const QString &messageId)
    {
        const auto point = runTask(m_service.create(m_repo, messageId, m_chat), 30s);
        EXPECT_TRUE(point.has_value());
        return point ? point->commit : QString();
    }

    CheckpointService m_service;
    QString m_repo;
    QString m_head;
    // Every point a fixture test makes belongs to this chat unless the test picks another.
    const QString m_chat = newId();
};

TEST_F(CheckpointTest, RestoreBringsBackTheFilesAndLeavesIndexHeadAndIgnoredFilesAlone)
{
    // The user has staged work and an untracked file before the turn.
    writeFile(m_repo + "/tracked.txt", "tracked v2, staged\n");
    git(m_repo, {"add", "tracked.txt"});
    writeFile(m_repo + "/untracked.txt", "not yet added\n");
    writeFile(m_repo + "/build.log", "ignored before\n");
    // Taken before the point is made, so later checks can demand byte-for-byte equality with the
    // user's staged state.
    const QByteArray index = indexBytes();
    const QString head = headState();

    const QString message = newId();
    const QString commit = create(message);
    // The point's parent is the commit HEAD was on.
    EXPECT_EQ(git(m_repo, {"rev-parse", commit + "^"}).trimmed(), m_head);
    EXPECT_EQ(git(m_repo, {"log", "-1", "--format=%an <%ae> %s", commit}).trimmed(),
        "Nobra <nobra@localhost> Nobra checkpoint");
    EXPECT_EQ(git(m_repo, {"show", commit + ":untracked.txt"}), "not yet added\n") << "untracked files are captured";
    // build.log matches the *.log rule, so it is absent from the point's top-level tree.
    EXPECT_EQ(git(m_repo, {"ls-tree", "--name-only", commit}).split('\n').contains("build.log"), false);
    EXPECT_EQ(indexBytes(), index) << "taking the point leaves the index alone";

    // The agent's turn.
    writeFile(m_repo + "/tracked.txt", "agent's version\n");
    QFile::remove(m_repo + "/doomed.txt");
    QFile::remove(m_repo + "/untracked.txt");
    writeFile(m_repo + "/added/by/agent.txt", "new\n");
    writeFile(m_repo + "/build.log", "ignored, changed by the agent\n");

    // list answers with the message ids of the chat's points, not with commits.
    EXPECT_EQ(runTask(m_service.list(m_repo, m_chat)), QSet<QString> {message});
    const QString undo = newId();
    // The undo id names a new point of the agent's state, made before the files are rewritten.
    runTask(m_service.restore(m_repo, message, undo, m_chat), 30s);

    EXPECT_EQ(readFile(m_repo + "/tracked.txt"), "tracked v2, staged\n");
    EXPECT_EQ(readFile(m_repo + "/doomed.txt"), "the agent deletes this\n");
    EXPECT_EQ(readFile(m_repo + "/untracked.txt"), "not yet added\n");
    EXPECT_FALSE(QFile::exists(m_repo + "/added/by/agent.txt"));
    EXPECT_EQ(readFile(m_repo + "/build.log"), "ignored, changed by the agent\n") << "ignored files are not touched";
    EXPECT_EQ(indexBytes(), index) << "the user's staged index is byte-identical";
    EXPECT_EQ(headState(), head);
    // After a restore the chat holds both the original point and the undo point.
    EXPECT_EQ(runTask(m_service.list(m_repo, m_chat)), (QSet<QString> {message, undo}));

    // Restoring the undo point puts the agent's files back: an undo of the restore.
    const QString undoOfUndo = newId();
    runTask(m_service.restore(m_repo, undo, undoOfUndo, m_chat), 30s);
    EXPECT_EQ(readFile(m_repo + "/tracked.txt"), "agent's version\n");
    EXPECT_FALSE(QFile::exists(m_repo + "/doomed.txt"));
    EXPECT_FALSE(QFile::exists(m_repo + "/untracked.txt"));
    EXPECT_EQ(readFile(m_repo + "/added/by/agent.txt"), "new\n");

    // And the undo of the undo goes back to the restored state.
    runTask(m_service.restore(m_repo, undoOfUndo, newId(), m_chat), 30s);
    EXPECT_EQ(readFile(m_repo + "/tracked.txt"), "tracked v2, staged\n");
    EXPECT_FALSE(QFile::exists(m_repo + "/added/by/agent.txt"));
    // Three restores later, the index and refs are still those from before the first point.
    EXPECT_EQ(indexBytes(), index);
    EXPECT_EQ(headState(), head);
}

TEST_F(CheckpointTest, AChangeInTheSameMomentAsTheLastAddIsRecorded)
{
    // git takes a file whose size and times match its index entry for unchanged, unless the entry is
    // as new as the index. Here the file changes, keeping its size, within the second of the "add".
    const auto second = [](const QDateTime &time) {
        return time.toSecsSinceEpoch();
    };
    // Each try is aimed at the first tenth of a second, so the add and the rewrite can land in one
    // second. Both contents are ten bytes long, so the file's size still matches its index entry.
    bool sameSecond = false;
    qint64 index = 0;
    for (int attempt = 0; attempt < 5 && !sameSecond; ++attempt) {
        testing_support::spinUntil([] { return QDateTime::currentMSecsSinceEpoch() % 1000 < 100; }, 2s);
        writeFile(m_repo + "/same.txt", "version 1\n");
        git(m_repo, {"add", "same.txt"});
        writeFile(m_repo + "/same.txt", "version 2\n");
        const QFileInfo file(m_repo + "/same.txt");
        index = second(QFileInfo(m_repo + "/.git/index").lastModified());
        sameSecond = second(file.lastModified()) == index && second(file.metadataChangeTime()) == index;
    }
    // The check depends on that timing. When it cannot be produced the test proves nothing, so it
    // is skipped.
    if (!sameSecond)
        GTEST_SKIP() << "the machine is too slow to change the file within the second of the add";
    // The restore point is made in a later second than the add, so that what it writes is newer
    // than the file (with room for the file system's clock, which lags by a tick).
    ASSERT_TRUE(
        testing_support::spinUntil([&] { return QDateTime::currentMSecsSinceEpoch() >= (index + 1) * 1000 + 50; }, 3s));

    const QString commit = create(newId());
    // The point must hold the second version, so a stat match with the index entry must not make
    // the service keep the first.
    EXPECT_EQ(git(m_repo, {"show", commit + ":same.txt"}), "version 2\n");
}

TEST_F(CheckpointTest, ARepositoryWithoutCommits)
{
    const QString fresh = initRepo("fresh");
    writeFile(fresh + "/first.txt", "first\n");
    const QString message = newId();
    const auto commit = runTask(m_service.create(fresh, message, m_chat), 30s);
    ASSERT_TRUE(commit.has_value());
    // A count of one means the point is a root commit with no parent.
    EXPECT_EQ(git(fresh, {"rev-list", "--count", commit->commit}).trimmed(), "1") << "no parent";

    writeFile(fresh + "/first.txt", "changed\n");
    writeFile(fresh + "/second.txt", "second\n");
    // Even without any commit, the restore reverts the changed file and deletes the one added
    // after the point.
    runTask(m_service.restore(fresh, message, newId(), m_chat), 30s);
    EXPECT_EQ(readFile(fresh + "/first.txt"), "first\n");
    EXPECT_FALSE(QFile::exists(fresh + "/second.txt"));
    EXPECT_EQ(git(fresh, {"status", "--short"}), "?? first.txt\n") << "still nothing staged, still no commit";
}

TEST_F(CheckpointTest, WhatWasAddedAfterThePointIsRemovedOnlyWhenItIsAFileOrALink)
{
    const QString message = newId();
    create(message);

    // A repository cloned into the project after the point, a link to a file outside the project
    // and a link to a folder outside it.
    const QString nested = m_repo + "/cloned";
    // The nested repository has a commit and uncommitted work, and the restore may touch neither.
    QDir().mkpath(nested);
    git(nested, {"init", "-q", "-b", "main"});
    writeFile(nested + "/code.c", "int main;\n");
    commitAll(nested);
    writeFile(nested + "/wip.c", "uncommitted work\n");
    const QString outside = path("outside");
    writeFile(outside + "/precious.txt", "keep me\n");
    // Both links point outside the project. A restore must delete the links themselves without
    // following them into the outside folder.
    ASSERT_TRUE(QFile::link(outside + "/precious.txt", m_repo + "/file-link"));
    ASSERT_TRUE(QFile::link(outside, m_repo + "/folder-link"));

    runTask(m_service.restore(m_repo, message, newId(), m_chat), 30s);

    EXPECT_EQ(readFile(nested + "/code.c"), "int main;\n");
    EXPECT_EQ(readFile(nested + "/wip.c"), "uncommitted work\n");
    EXPECT_TRUE(QFileInfo(nested + "/.git").isDir());
    // The links are gone while their targets outside the project are intact.
    EXPECT_FALSE(QFileInfo(m_repo + "/file-link").isSymLink());
    EXPECT_FALSE(QFileInfo(m_repo + "/folder-link").isSymLink());
    EXPECT_EQ(readFile(outside + "/precious.txt"), "keep me\n");
}

TEST_F(CheckpointTest, NestedRepositoriesAreLeftOutOfThePointAndNamedByTheRestore)
{
    // One made inside the project without a commit (git cannot add it at all), and one with a
    // commit deep in an untracked folder.
    const QString bare = m_repo + "/scratch";
    QDir().mkpath(bare);
    git(bare, {"init", "-q", "-b", "main"});
    writeFile(bare + "/draft.txt", "draft v1\n");
    const QString deep = m_repo + "/vendor/libs/deep";
    QDir().mkpath(deep);
    git(deep, {"init", "-q", "-b", "main"});
    writeFile(deep + "/lib.c", "lib v1\n");
    commitAll(deep);
    writeFile(m_repo + "/tracked.txt", "tracked v2\n");

    const QString message = newId();
    // The point's tree holds tracked.txt but nothing from the nested repository that has no
    // commit.
    const QString commit = create(message);
    const QString tree = git(m_repo, {"ls-tree", "-r", "--name-only", commit});
    EXPECT_TRUE(tree.contains("tracked.txt"));
    EXPECT_FALSE(tree.contains("scratch")) << tree.toStdString();

    writeFile(m_repo + "/tracked.txt", "agent's version\n");
    writeFile(bare + "/draft.txt", "draft v2\n");
    writeFile(deep + "/lib.c", "lib v2\n");
    // After the agent's changes, only the top repository's files are restored. Both nested
    // repositories keep their new text and are reported by path.
    const RestoreResult result = runTask(m_service.restore(m_repo, message, newId(), m_chat), 30s);

    EXPECT_EQ(readFile(m_repo + "/tracked.txt"), "tracked v2\n");
    EXPECT_EQ(readFile(bare + "/draft.txt"), "draft v2\n");
    EXPECT_EQ(readFile(deep + "/lib.c"), "lib v2\n");
    EXPECT_EQ(result.untouchedRepositories, (QStringList {"scratch", "vendor/libs/deep"}));

    // Named relative to a project folder inside the repository, and only those inside it.
    const QString inner = m_repo + "/vendor";
    const QString innerMessage = newId();
    ASSERT_TRUE(runTask(m_service.create(inner, innerMessage, m_chat), 30s).has_value());
    EXPECT_EQ(runTask(m_service.restore(inner, innerMessage, newId(), m_chat), 30s).untouchedRepositories,
        QStringList {"libs/deep"});

    // One with a commit alone is recorded as that commit; its files are still not restored.
    QDir(bare).removeRecursively();
    const QString committedOnly = newId();
    create(committedOnly);
    writeFile(deep + "/lib.c", "lib v3\n");
    // The deep repository is still named although the point records its commit, and its file keeps
    // the newer text.
    EXPECT_EQ(runTask(m_service.restore(m_repo, committedOnly, newId(), m_chat), 30s).untouchedRepositories,
        QStringList {"vendor/libs/deep"});
    EXPECT_EQ(readFile(deep + "/lib.c"), "lib v3\n");

    // Without nested repositories nothing is named.
    QDir(m_repo + "/vendor").removeRecursively();
    const QString plain = newId();
    create(plain);
    EXPECT_TRUE(runTask(m_service.restore(m_repo, plain, newId(), m_chat), 30s).untouchedRepositories.isEmpty());
}

TEST_F(CheckpointTest, FoldersLeftEmptyThatThePointDidNotHaveAreRemoved)
{
    writeFile(m_repo + "/src/main.c", "main\n");
    commitAll(m_repo);
    // An empty folder that exists before the point. git records no empty folders, yet the folder
    // must survive because the restore removed nothing from it.
    QDir().mkpath(m_repo + "/empty-before");
    const QString message = newId();
    create(message);

    writeFile(m_repo + "/added/by/agent.txt", "new\n");
    writeFile(m_repo + "/src/generated/deep/x.c", "generated\n");
    writeFile(m_repo + "/src/new.c", "new\n");
    writeFile(m_repo + "/kept/notes.txt", "added\n");
    writeFile(m_repo + "/kept/build.log", "ignored, so the folder is not empty\n");
    // The restore deletes the added files and then removes folders they left empty, unless the
    // point had them. kept survives because its ignored file remains.
    runTask(m_service.restore(m_repo, message, newId(), m_chat), 30s);

    EXPECT_FALSE(QFileInfo::exists(m_repo + "/added"));
    EXPECT_FALSE(QFileInfo::exists(m_repo + "/src/generated"));
    EXPECT_TRUE(QFileInfo(m_repo + "/src").isDir()) << "the point had it";
    EXPECT_EQ(readFile(m_repo + "/src/main.c"), "main\n");
    EXPECT_FALSE(QFileInfo::exists(m_repo + "/kept/notes.txt"));
    EXPECT_EQ(readFile(m_repo + "/kept/build.log"), "ignored, so the folder is not empty\n");
    EXPECT_TRUE(QFileInfo(m_repo + "/empty-before").isDir()) << "nothing was removed from it";
}

TEST_F(CheckpointTest, APointWithoutFilesInTheFolderOnlyRemovesWhatWasAdded)
{
    const QString folder = m_repo + "/empty-at-first";
    writeFile(folder + "/only.log", "ignored\n");
    const QString message = newId();
    // The point is made for a folder whose only file is ignored, so the point holds no files from
    // that folder.
    ASSERT_TRUE(runTask(m_service.create(folder, message, m_chat), 30s).has_value());
    writeFile(folder + "/made.txt", "made later\n");
    writeFile(m_repo + "/tracked.txt", "outside the folder\n");

    runTask(m_service.restore(folder, message, newId(), m_chat), 30s);
    EXPECT_FALSE(QFile::exists(folder + "/made.txt"));
    EXPECT_EQ(readFile(folder + "/only.log"), "ignored\n");
    EXPECT_EQ(readFile(m_repo + "/tracked.txt"), "outside the folder\n") << "only the folder is restored";
}

TEST_F(CheckpointTest, KeepsTheNewestFiftyPerChat)
{
    QStringList ids;
    const QString otherChat = newId();
    const QString other = newId();
    // The other chat's point gets an earlier commit date than all of this chat's points. If
    // pruning went by age across chats, this point would be removed first.
    qputenv("GIT_COMMITTER_DATE", "@1600000000 +0000");
    ASSERT_TRUE(runTask(m_service.create(m_repo, other, otherChat), 30s).has_value());
    // 51 points against a limit of 50 leave exactly the first, oldest one to be pruned.
    for (int i = 0; i < 51; ++i) {
        // Distinct dates give the points a defined age; the first is the oldest.
        qputenv("GIT_COMMITTER_DATE", QByteArray("@") + QByteArray::number(1700000000 + i * 60) + " +0000");
        writeFile(m_repo + "/counter.txt", QByteArray::number(i));
        ids << newId();
        create(ids.last());
    }
    // Cleared so that later commits made in this process get the current date.
    qunsetenv("GIT_COMMITTER_DATE");
    const QSet<QString> kept = runTask(m_service.list(m_repo, m_chat));
    EXPECT_EQ(kept.size(), 50);
    EXPECT_FALSE(kept.contains(ids.first()));
    EXPECT_EQ(kept, QSet<QString>(ids.begin() + 1, ids.end()));
    EXPECT_EQ(runTask(m_service.list(m_repo, otherChat)), QSet<QString> {other}) << "other chats are not pruned";
}

TEST_F(CheckpointTest, DeleteChatsRemovesOnlyTheirPoints)
{
    const QString otherChat = newId();
    const QString kept = newId();
    create(newId());
    create(newId());
    ASSERT_TRUE(runTask(m_service.create(m_repo, kept, otherChat), 30s));
    // The id that is not a UUID is ignored and does not fail the deletion of the valid chat.
    runTask(m_service.deleteChats(m_repo, {m_chat, "not-a-uuid"}), 30s);
    EXPECT_TRUE(runTask(m_service.list(m_repo, m_chat)).isEmpty());
    EXPECT_EQ(runTask(m_service.list(m_repo, otherChat)), QSet<QString> {kept});
}

TEST_F(CheckpointTest, FoldersThatAreNoRepositoryAndPointsThatAreGone)
{
    const QString plain = path("plain");
    QDir().mkpath(plain);
    EXPECT_FALSE(runTask(m_service.isRepo(plain)));
    EXPECT_EQ(runTask(m_service.create(plain, newId(), m_chat)), std::nullopt);
    EXPECT_TRUE(runTask(m_service.list(plain, m_chat)).isEmpty());
    // Each call on a folder outside any repository answers with false, nothing or an empty set
    // instead of throwing.
    runTask(m_service.deleteChats(plain, {m_chat}));

    try {
        // A point id that was never created makes restore throw, and undoSaved() reports that no
        // undo point was kept.
        runTask(m_service.restore(m_repo, newId(), newId(), m_chat), 30s);
        ADD_FAILURE() << "restored a point that never existed";
    } catch (const CheckpointException &error) {
        EXPECT_EQ(error.message(), "This checkpoint no longer exists.");
        EXPECT_FALSE(error.undoSaved());
    }
}

TEST_F(CheckpointTest, IdsThatAreNoUuidNeverReachARefName)
{
    const QString message = newId();
    create(message);
    // Path-like, spaced, empty and reserved names are each tried as message id, chat id and undo
    // id. The three calls must throw, and list must answer empty.
    for (const QString &bad : {QString("../../heads/main"), QString("x y"), QString(""), QString("HEAD")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(runTask(m_service.create(m_repo, bad, m_chat)), CheckpointException);
        EXPECT_THROW(runTask(m_service.create(m_repo, message, bad)), CheckpointException);
        EXPECT_THROW(runTask(m_service.restore(m_repo, message, bad, m_chat)), CheckpointException);
        EXPECT_TRUE(runTask(m_service.list(m_repo, bad)).isEmpty());
    }
    // Afterwards the only refs are the branch and the one valid point, so none of the bad ids left
    // a ref behind.
    EXPECT_EQ(git(m_repo, {"for-each-ref", "--format=%(refname)"}),
        "refs/heads/main\n" + CheckpointService::refFor(m_chat, message) + "\n");
}

// The ways the runner below can make its chosen subcommand go wrong.
enum class Failure { exitCode, timeOut, notStarted };

// The real runner, with one subcommand made to fail, time out or not start at all.
CommandRunnerWithEnv failing(const QString &subcommand, Failure failure, int *calls = nullptr)
{
    // Only calls whose git subcommand matches are altered and counted, and all others run for
    // real. Exit status 128 with a stderr line imitates a git that ran and failed.
    return [=](QString program, QStringList arguments, std::chrono::milliseconds timeout,
               std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
        if (git::subcommand(arguments) == subcommand) {
            if (calls)
                ++*calls;
            if (failure == Failure::timeOut)
                throw CommandTimeout(program + " " + arguments.join(' '));
            if (failure == Failure::notStarted)
                throw CommandStartError(program, QStringLiteral("No such file or directory"));
            co_return CommandResult {128, QString(), QStringLiteral("fatal: boom\n")};
        }
        co_return co_await runCommandLeniently(program, arguments, timeout, env);
    };
}

TEST_F(CheckpointTest, ErrorTextsNameTheSubcommand)
{
    // Exit failures quote git's stderr without its newline, and time-outs get a fixed text. Both
    // name the subcommand, while a git that cannot start is reported as not installed.
    const struct {
        const char *subcommand;
        Failure failure;
        const char *message;
    } cases[] = {
        {"commit-tree", Failure::exitCode, "git commit-tree failed: fatal: boom"},
        {"commit-tree", Failure::timeOut, "git commit-tree took too long."},
        {"add", Failure::timeOut, "git add took too long."},
        {"write-tree", Failure::exitCode, "git write-tree failed: fatal: boom"},
        {"add", Failure::notStarted, "Git is not installed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh service for each case, so no case inherits what the one before left in the
        // service.
        CheckpointService service(failing(c.subcommand, c.failure));
        try {
            runTask(service.create(m_repo, newId(), m_chat), 30s);
            ADD_FAILURE() << "no failure";
        } catch (const CheckpointException &error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // No failure left a point for the chat, and the temporary index made in the system temp folder
    // was deleted after each one.
    EXPECT_TRUE(runTask(m_service.list(m_repo, m_chat)).isEmpty());
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"nobra_checkpoint*"}, QDir::AllEntries).isEmpty())
        << "the temporary index is removed after a failure";
}

TEST_F(CheckpointTest, ATimedOutWorkTreeTestIsNoAnswer)
{
    // A time-out while asking whether the folder is a work tree throws. A git that does not start
    // is different and counts as no repository.
    CheckpointService service(failing("rev-parse", Failure::timeOut));
    EXPECT_THROW(runTask(service.isRepo(m_repo)), CheckpointException);
    EXPECT_THROW(runTask(service.create(m_repo, newId(), m_chat)), CheckpointException);
}

TEST_F(CheckpointTest, AFolderThatIsNoRepositoryIsToldWithoutStartingGit)
{
    int started = 0;
    CheckpointService service([&started](QString program, QStringList arguments, std::chrono::milliseconds timeout,
                                  std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
        ++started;
        co_return co_await runCommandLeniently(program, arguments, timeout, env);
    });
    const QString plain = path("plain");
    QDir().mkpath(plain);
    // The plain folder is recognised as no repository before any command runs, while the real
    // repository costs one git call.
    EXPECT_FALSE(runTask(service.isRepo(plain)));
    EXPECT_EQ(runTask(service.create(plain, newId(), m_chat)), std::nullopt);
    EXPECT_EQ(started, 0);
    EXPECT_TRUE(runTask(service.isRepo(m_repo)));
    EXPECT_EQ(started, 1);
}

TEST_F(CheckpointTest, WithoutGitThereIsNoRepository)
{
    // With git absent, every question about the repository answers as if there were none.
    CheckpointService service(failing("rev-parse", Failure::notStarted));
    EXPECT_FALSE(runTask(service.isRepo(m_repo)));
    EXPECT_EQ(runTask(service.create(m_repo, newId(), m_chat)), std::nullopt);
    EXPECT_TRUE(runTask(service.list(m_repo, m_chat)).isEmpty());
}

// What a restore point costs before the reply starts: each git it runs, by subcommand.
TEST_F(CheckpointTest, ARestorePointRunsOnlyTheGitsItsStepsNeed)
{
    QStringList ran;
    // The second constructor argument sets the per-chat limit to three points.
    CheckpointService service(
        [&ran](QString program, QStringList arguments, std::chrono::milliseconds timeout,
            std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
            ran << git::subcommand(arguments);
            co_return co_await runCommandLeniently(program, arguments, timeout, env);
        },
        3);
    // The six subcommands of a snapshot, in the order they are started. Pruning adds a listing of
    // the chat's refs and one more update-ref to delete the oldest point.
    const QStringList snapshot {"rev-parse", "ls-files", "add", "write-tree", "commit-tree", "update-ref"};
    const QStringList pruned {"for-each-ref", "update-ref"};
    const struct {
        const char *name;
        QStringList expected;
    } cases[] = {
        // Nothing known of the chat's points yet: they are listed once, to prune.
        {"first point of a chat not listed in this run", snapshot + QStringList {"for-each-ref"}},
        // Counted since: one, two, three points of three allowed.
        {"second point", snapshot},
        {"third point", snapshot},
        // A fourth may be one too many, and so may every one after it.
        {"a point over the limit", snapshot + pruned},
        {"after pruning, at the limit", snapshot + pruned},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        writeFile(m_repo + "/counter.txt", c.name);
        ASSERT_TRUE(runTask(service.create(m_repo, newId(), m_chat), 30s).has_value());
        EXPECT_EQ(ran, c.expected);
    }
    EXPECT_EQ(runTask(service.list(m_repo, m_chat)).size(), 3);

    // A chat whose points were listed (as a chat's are when it opens) needs no listing to add one,
    // nor does the undo point of a restore while it stays under the limit.
    const QString listed = newId();
    // Listing a chat tells the service how many points it has, so the next create can count
    // instead of listing.
    runTask(service.list(m_repo, listed));
    ran.clear();
    const QString message = newId();
    ASSERT_TRUE(runTask(service.create(m_repo, message, listed), 30s).has_value());
    EXPECT_EQ(ran, snapshot);
    ran.clear();
    // The undo point is the chat's second of three, so it needs no listing either.
    runTask(service.restore(m_repo, message, newId(), listed), 30s);
    EXPECT_TRUE(ran.contains("commit-tree"));
    EXPECT_FALSE(ran.contains("for-each-ref")) << ran.join(' ').toStdString();
    EXPECT_EQ(runTask(service.list(m_repo, listed)).size(), 2);
}

// A chat's listing that read the refs before a point was made and answers after it: the count it
// brings is one too few, and the count of the point made meanwhile stands, so a point past the
// limit is still pruned.
TEST_F(CheckpointTest, AListingThatAnswersLateNeverLowersTheCount)
{
    // Holds a listing's answer after git has already read the refs.
    testing_support::Gate answer;
    bool holdListings = false;
    CheckpointService service(
        [&](QString program, QStringList arguments, std::chrono::milliseconds timeout,
            std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
            const bool held = holdListings && git::subcommand(arguments) == QStringLiteral("for-each-ref");
            CommandResult result = co_await runCommandLeniently(program, arguments, timeout, env);
            if (held)
                co_await answer.pass();
            co_return result;
        },
        3);
    // Sets the chat's known count to zero before the two creates bring it to two.
    runTask(service.list(m_repo, m_chat));
    for (int i = 0; i < 2; ++i) {
        writeFile(m_repo + "/counter.txt", QByteArray::number(i));
        ASSERT_TRUE(runTask(service.create(m_repo, newId(), m_chat), 30s).has_value());
    }
    holdListings = true;
    // This listing reads two refs and is then held at the gate while a third point is made.
    auto late = service.list(m_repo, m_chat);
    ASSERT_TRUE(testing_support::spinUntil([&] { return answer.arrived() == 1; }, 30s));
    holdListings = false;
    writeFile(m_repo + "/counter.txt", "third");
    ASSERT_TRUE(runTask(service.create(m_repo, newId(), m_chat), 30s).has_value());
    answer.open();
    // The late answer reports two points, but the service must keep its count of three. Had it
    // taken two, the fourth create would see itself at the limit and skip pruning, leaving four
    // points.
    EXPECT_EQ(runTask(std::move(late)).size(), 2) << "the listing read the refs before the third point";

    writeFile(m_repo + "/counter.txt", "fourth");
    ASSERT_TRUE(runTask(service.create(m_repo, newId(), m_chat), 30s).has_value());
    EXPECT_EQ(runTask(service.list(m_repo, m_chat)).size(), 3);
}

// The work tree's places and its untracked files are asked for at once: the first git waits
// here until the second has started, which it never would if they ran one after the other.
TEST_F(CheckpointTest, TheFirstTwoGitsOfAPointRunAtOnce)
{
    // Runs once for a plain point and once for the undo point made inside restore.
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "the undo point of a restore" : "a restore point");
        testing_support::Gate listingStarted;
        // rev-parse --show-toplevel blocks until ls-files has started. If the two ran one after
        // the other, this would hang until the 30-second limit.
        CheckpointService service([&listingStarted](QString program, QStringList arguments,
                                      std::chrono::milliseconds timeout,
                                      std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
            const QString subcommand = git::subcommand(arguments);
            if (subcommand == QStringLiteral("ls-files"))
                listingStarted.open();
            else if (subcommand == QStringLiteral("rev-parse") && arguments.contains(QStringLiteral("--show-toplevel")))
                co_await listingStarted.pass();
            co_return co_await runCommandLeniently(program, arguments, timeout, env);
        });
        const QString message = newId();
        // The point to restore comes from the fixture's own service, so the gated service runs
        // only the undo point and the restore.
        if (restore)
            create(message);
        writeFile(m_repo + "/untracked.txt", "new\n");
        // A restore returns no commit, so the comma expression drops its result and yields an
        // empty string.
        const QString commit = restore ? (runTask(service.restore(m_repo, message, newId(), m_chat), 30s), QString())
                                       : runTask(service.create(m_repo, message, m_chat), 30s)->commit;
        // The gate saw a single arrival, the blocked rev-parse, which was released once the
        // listing started.
        EXPECT_EQ(listingStarted.arrived(), 1);
        if (!restore)
            EXPECT_TRUE(git(m_repo, {"ls-tree", "-r", "--name-only", commit}).contains("untracked.txt"));
    }
}

TEST_F(CheckpointTest, AFailingPruneDoesNotFailCreateOrRestore)
{
    int prunes = 0;
    CheckpointService service(failing("for-each-ref", Failure::exitCode, &prunes));
    const QString message = newId();
    EXPECT_TRUE(runTask(service.create(m_repo, message, m_chat), 30s).has_value());
    writeFile(m_repo + "/tracked.txt", "changed\n");
    runTask(service.restore(m_repo, message, newId(), m_chat), 30s);
    EXPECT_EQ(readFile(m_repo + "/tracked.txt"), "tracked v1\n");
    // The failing listing is attempted twice: once for the first point and again for the undo
    // point after the first attempt failed.
    EXPECT_EQ(prunes, 2);
}

TEST_F(CheckpointTest, AFailureAfterTheUndoPointSaysTheUndoPointExists)
{
    const QString message = newId();
    create(message);
    writeFile(m_repo + "/tracked.txt", "agent's version\n");
    // Only git restore fails, and it runs after the undo point has been written.
    CheckpointService service(failing("restore", Failure::exitCode));
    const QString undo = newId();
    try {
        runTask(service.restore(m_repo, message, undo, m_chat), 30s);
        ADD_FAILURE() << "no failure";
    } catch (const CheckpointException &error) {
        EXPECT_EQ(error.message(), "git restore failed: fatal: boom");
        EXPECT_TRUE(error.undoSaved());
    }
    // The undo point is real: a separate service lists it, and restoring it brings the agent's
    // version back.
    EXPECT_TRUE(runTask(m_service.list(m_repo, m_chat)).contains(undo));
    runTask(m_service.restore(m_repo, undo, newId(), m_chat), 30s);
    EXPECT_EQ(readFile(m_repo + "/tracked.txt"), "agent's version\n");
}

// The temporary files git makes while it writes objects, anywhere in the objects folder.
QStringList temporaryObjects(const QString &repo)
{
    QStringList found;
    // Hidden files are included, and paths come back relative to the repository so failure output
    // stays short.
    QDirIterator it(repo + "/.git/objects", {"tmp_*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(repo).relativeFilePath(it.next());
    return found;
}

// Makes a file of the size without writing it: the blocks stay unallocated.
void sparseFile(const QString &path, qint64 size)
{
    // Opening for writing empties any existing file, and resize then sets the length without
    // writing data.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

TEST_F(CheckpointTest, ALargeUntrackedFileIsLeftOutNamedAndLeftAlone)
{
    // Large enough to be left out as an untracked file.
    const qint64 size = 150LL * 1024 * 1024;
    sparseFile(m_repo + "/big.bin", size);
    writeFile(m_repo + "/small.txt", "small\n");

    const QString message = newId();
    const auto point = runTask(m_service.create(m_repo, message, m_chat), 60s);
    ASSERT_TRUE(point.has_value());
    EXPECT_EQ(point->leftOut, (QList<LeftOutFile> {{QStringLiteral("big.bin"), size}}));
    // Sizes in the notice use 1024-based units, so 150 × 1024 × 1024 bytes reads as 150 MB.
    EXPECT_EQ(leftOutNotice(point->leftOut), QStringLiteral("Not in the restore point: big.bin (150 MB)"));
    const QString files = git(m_repo, {"ls-tree", "-r", "--name-only", point->commit});
    EXPECT_TRUE(files.contains("small.txt"));
    EXPECT_FALSE(files.contains("big.bin"));
    // Leaving the file out also leaves no partly written object files behind.
    EXPECT_EQ(temporaryObjects(m_repo), QStringList {});

    // A restore neither removes it nor writes over it: no point could bring it back.
    sparseFile(m_repo + "/big.bin", size + 1);
    writeFile(m_repo + "/small.txt", "changed\n");
    runTask(m_service.restore(m_repo, message, newId(), m_chat), 60s);
    EXPECT_EQ(readFile(m_repo + "/small.txt"), "small\n");
    EXPECT_EQ(QFileInfo(m_repo + "/big.bin").size(), size + 1);
}

TEST_F(CheckpointTest, AFileThatGrewPastTheLimitIsNotWrittenOverByARestore)
{
    // Recorded while it was small, untracked and large by the time of the restore.
    writeFile(m_repo + "/data.bin", "small then\n");
    const QString message = newId();
    create(message);
    // One byte past the limit at restore time is enough for the restore to leave the file as it
    // is.
    sparseFile(m_repo + "/data.bin", CheckpointService::largestUntrackedFile + 1);
    runTask(m_service.restore(m_repo, message, newId(), m_chat), 60s);
    EXPECT_EQ(QFileInfo(m_repo + "/data.bin").size(), CheckpointService::largestUntrackedFile + 1);
}

TEST_F(CheckpointTest, AGitEndedForItsTimeLimitLeavesNoTemporaryFiles)
{
    // A tracked file that became large: it is recorded, and git is still writing it when its time is up.
    writeFile(m_repo + "/disk.img", "tiny\n");
    commitAll(m_repo);
    // The tracked file grows to 3 GiB, sparse so no disk space is used; tracked files are recorded
    // whatever their size.
    sparseFile(m_repo + "/disk.img", 3LL * 1024 * 1024 * 1024);
    const CheckpointService service([](QString program, QStringList arguments, std::chrono::milliseconds timeout,
                                        std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
        // Only git add gets a 1.5-second limit, too short for a file this size, so the create
        // fails while git is still writing.
        if (git::subcommand(arguments) == QStringLiteral("add"))
            timeout = 1500ms;
        co_return co_await runCommandLeniently(program, arguments, timeout, env);
    });
    try {
        runTask(service.create(m_repo, newId(), m_chat), 60s);
        ADD_FAILURE() << "git add finished within its limit";
    } catch (const CheckpointException &error) {
        EXPECT_EQ(error.message(), "git add took too long.");
    }
    EXPECT_EQ(temporaryObjects(m_repo), QStringList {});
}

TEST(CheckpointTexts, SizesAndTheLeftOutNotice)
{
    // Sizes use 1024 per unit and show one decimal only when it is not zero: 1536 bytes is 1.5 KB,
    // and 1610612736 bytes, one and a half GiB, is 1.5 GB.
    const struct {
        qint64 bytes;
        const char *text;
    } sizes[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1.5 KB"},
        {150LL * 1024 * 1024, "150 MB"},
        {1610612736, "1.5 GB"},
        {5LL * 1024 * 1024 * 1024 * 1024, "5 TB"},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(fileSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;

    // Seven files of 200 MB each: the notice names the first five and gives the other two as a
    // count.
    QList<LeftOutFile> many;
    for (int i = 1; i <= 7; ++i)
        many << LeftOutFile {QStringLiteral("f%1.bin").arg(i), 200LL * 1024 * 1024};
    EXPECT_EQ(leftOutNotice(many),
        QStringLiteral("Not in the restore point: f1.bin (200 MB), f2.bin (200 MB), f3.bin (200 MB), f4.bin (200 MB), "
                       "f5.bin (200 MB) and 2 more"));
}

} // namespace
