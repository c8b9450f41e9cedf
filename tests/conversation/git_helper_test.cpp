/*
 * Tests the git helpers: middle truncation of long text, the quick check for whether a folder may
 * be inside a git work tree, the repository snapshot of status and diff, and how git command lines
 * and environments are built. Snapshot tests run against real repositories that the GitSandbox
 * fixture creates. The check and the snapshot are compared with what the git program itself
 * reports. One test swaps in a command runner that times out on a chosen subcommand, to show that
 * a failed read is reported as missing rather than as empty text.
 */
#include "conversation/git_helper.h"

#include "harness/async_helpers.h"
#include "harness/git_sandbox.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::runTask;

namespace {

TEST(TruncateMiddle, KeepsSevenTenthsOfTheHeadAroundTheMarker)
{
    // Each expected split is derived from the 17-unit marker: what remains after it is split seven
    // tenths to the head, rounded down, and the rest to the tail. For max 12000, 11983 remain, the
    // head gets 8388 and the tail 3595, and 8388 + 17 + 3595 is exactly 12000.
    const struct {
        int max;
        int head;
        int tail;
    } splits[] = {{12000, 8388, 3595}, {6000, 4188, 1795}, {4000, 2788, 1195}, {500, 338, 145}, {20000, 13988, 5995}};
    QString text;
    // A repeating alphabet means a head or tail taken from the wrong offset shows up as different
    // letters, not just a different length.
    for (int i = 0; i < 30000; ++i)
        text += QChar(u'a' + i % 26);
    for (const auto &split : splits) {
        SCOPED_TRACE(split.max);
        const QString cut = truncateMiddle(text, split.max);
        EXPECT_EQ(cut.size(), split.max);
        EXPECT_EQ(cut, text.left(split.head) + truncationMarker + text.right(split.tail));
    }
    EXPECT_EQ(truncationMarker.size(), 17);
}

TEST(TruncateMiddle, ShortTextsAndTinyLimits)
{
    const QString hundred(100, 'x');
    EXPECT_EQ(truncateMiddle(hundred, 100), hundred);
    // A limit equal to the marker's length leaves no room for any kept text, so the plain left
    // part is returned instead.
    EXPECT_EQ(truncateMiddle(hundred, 17), hundred.left(17)) << "no room for the marker";
    EXPECT_EQ(truncateMiddle(hundred, 0), QString());
    // With max 18, one unit remains after the marker. Seven tenths of 1 rounds down to a head of
    // 0, so the single unit goes to the tail.
    EXPECT_EQ(truncateMiddle(hundred, 18), truncationMarker + "x");
}

TEST(TruncateMiddle, NeverSplitsASurrogatePair)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    // max 500: head 338 units, tail 145 units.
    QString headCut = QString(337, 'a') + emoji + QString(400, 'b');
    // The emoji takes indices 337 and 338, so a 338-unit head would end on its high half. The head
    // shrinks to 337, and the result is one unit under the limit instead of splitting the pair.
    QString cut = truncateMiddle(headCut, 500);
    EXPECT_EQ(cut, QString(337, 'a') + truncationMarker + QString(145, 'b'));

    // Here the tail's first unit would be the emoji's low half, so the tail drops to the 144 'b's.
    QString tailCut = QString(400, 'a') + emoji + QString(144, 'b');
    cut = truncateMiddle(tailCut, 500);
    EXPECT_EQ(cut, QString(338, 'a') + truncationMarker + QString(144, 'b'));

    // The text is 28 units with a limit of 17, so no marker fits. A plain cut at 17 would end
    // between the emoji's halves, so only the 16 'a's are kept.
    QString tiny = QString(16, 'a') + emoji + QString(10, 'b');
    EXPECT_EQ(truncateMiddle(tiny, 17), QString(16, 'a'));
}

// Adds nothing to GitSandbox, but gives these snapshot tests their own fixture name.
class GitHelperRepo : public testing_support::GitSandbox
{ };

TEST_F(GitHelperRepo, ANonRepositoryHasNoSnapshot)
{
    const QString plain = path("plain");
    QDir().mkpath(plain);
    // Both a folder outside any repository and a path that does not exist give an empty optional,
    // not a snapshot with empty fields.
    EXPECT_FALSE(runTask(GitHelper().snapshot(plain)).has_value());
    EXPECT_FALSE(runTask(GitHelper().snapshot(path("missing-folder"))).has_value());
}

// The quick answer never says "no" where git would find a work tree: checked against git itself.
TEST_F(GitHelperRepo, AFolderIsKnownToBeNoWorkTreeOnlyWhereGitFindsNone)
{
    const QString repo = initRepo("repo");
    QDir().mkpath(repo + "/deep/er");
    const QString linked = initRepo("linked");
    QDir().mkpath(linked + "/inside");
    QDir().mkpath(path("links"));
    ASSERT_TRUE(QFile::link(linked + "/inside", path("links/to-inside")));
    // A linked work tree has a ".git" file naming its repository.
    const QString worktree = path("worktree");
    writeFile(repo + "/file.txt", "x\n");
    commitAll(repo);
    git(repo, {"worktree", "add", "-q", worktree});
    QDir().mkpath(path("plain/sub"));

    // The same plain folder is tried with and without GIT_DIR, because that variable makes git
    // treat any folder as a work tree.
    const QProcessEnvironment plainEnvironment = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment pointed = plainEnvironment;
    pointed.insert("GIT_DIR", repo + "/.git");
    const struct {
        const char *name;
        QString folder;
        QProcessEnvironment environment;
        // "may" is the expected answer of mayBeInWorkTree. Only a false answer is a definite no,
        // so a missing folder and a folder under GIT_DIR must answer true.
        bool may;
    } cases[] = {
        {"repository", repo, plainEnvironment, true},
        {"deep inside one", repo + "/deep/er", plainEnvironment, true},
        {"a link into one", path("links/to-inside"), plainEnvironment, true},
        {"a linked work tree", worktree, plainEnvironment, true},
        {"plain folder", path("plain/sub"), plainEnvironment, false},
        {"a folder that is not there", path("missing"), plainEnvironment, true},
        {"plain, with GIT_DIR set", path("plain/sub"), pointed, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(git::mayBeInWorkTree(c.folder, c.environment), c.may);
        // Only "no" answers are cross-checked against git, since a "yes" is allowed to be
        // over-cautious.
        if (!c.may) {
            QProcess probe;
            probe.setWorkingDirectory(c.folder);
            probe.setProcessEnvironment(c.environment);
            probe.start("git", {"rev-parse", "--is-inside-work-tree"});
            // The wait is bounded at 20 seconds so a hung git process fails the test instead of
            // blocking it.
            ASSERT_TRUE(probe.waitForFinished(20000));
            EXPECT_NE(probe.readAllStandardOutput().trimmed(), "true") << "git found a work tree here";
        }
    }
}

TEST_F(GitHelperRepo, CleanDirtyAndWithoutCommits)
{
    const QString repo = initRepo("repo");
    writeFile(repo + "/a.txt", "one\n");

    // No commits: "diff HEAD" fails, the diff against the index is used.
    git(repo, {"add", "a.txt"});
    writeFile(repo + "/a.txt", "one\ntwo\n");
    auto snapshot = runTask(GitHelper().snapshot(repo));
    ASSERT_TRUE(snapshot.has_value());
    ASSERT_TRUE(snapshot->status && snapshot->diff);
    // The status is git's short format with its branch header, so a repository with no commits
    // reports the unborn branch on its first line.
    EXPECT_TRUE(snapshot->status->startsWith("## No commits yet on main")) << snapshot->status->toStdString();
    EXPECT_TRUE(snapshot->diff->contains("+two")) << snapshot->diff->toStdString();

    commitAll(repo);
    snapshot = runTask(GitHelper().snapshot(repo));
    ASSERT_TRUE(snapshot && snapshot->status && snapshot->diff);
    // A clean tree gives just the branch header and an empty diff, which is present but empty
    // rather than missing.
    EXPECT_EQ(*snapshot->status, "## main");
    EXPECT_EQ(*snapshot->diff, "");

    writeFile(repo + "/a.txt", "changed\n");
    writeFile(repo + "/new.txt", "new\n");
    writeFile(repo + "/sub/deep.txt", "deep\n");
    snapshot = runTask(GitHelper().snapshot(repo));
    ASSERT_TRUE(snapshot && snapshot->status && snapshot->diff);
    EXPECT_EQ(*snapshot->status, "## main\n M a.txt\n?? new.txt\n?? sub/");
    EXPECT_TRUE(snapshot->diff->startsWith("diff --git a/a.txt b/a.txt")) << snapshot->diff->toStdString();
    EXPECT_TRUE(snapshot->diff->endsWith("+changed")) << "trailing white space is removed";

    // A snapshot taken from a subfolder still covers the whole work tree, so the change to a.txt
    // at the top is in its diff.
    snapshot = runTask(GitHelper().snapshot(repo + "/sub"));
    ASSERT_TRUE(snapshot && snapshot->diff) << "a folder below the top is still a work tree";
    EXPECT_TRUE(snapshot->diff->contains("+changed"));
}

TEST_F(GitHelperRepo, RepositorySettingsNeitherColourTheTextNorStartPrograms)
{
    const QString repo = initRepo("repo");
    writeFile(repo + "/a.txt", "one\n");
    commitAll(repo);
    const QString marker = path("external-ran");
    // The script leaves a marker file when it runs, so any use of it by git during the snapshot
    // can be detected afterwards.
    writeFile(path("external.sh"), QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    QFile::setPermissions(
        path("external.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Colour is forced on and an external diff program and an fsmonitor hook are both configured.
    // The snapshot must still produce plain text without escape codes and without running the
    // script.
    git(repo, {"config", "color.ui", "always"});
    git(repo, {"config", "diff.external", path("external.sh")});
    git(repo, {"config", "core.fsmonitor", path("external.sh")});
    writeFile(repo + "/a.txt", "two\n");

    const auto snapshot = runTask(GitHelper().snapshot(repo));
    ASSERT_TRUE(snapshot && snapshot->status && snapshot->diff);
    EXPECT_FALSE(snapshot->status->contains('\x1b'));
    EXPECT_FALSE(snapshot->diff->contains('\x1b'));
    EXPECT_TRUE(snapshot->diff->contains("-one\n+two"));
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(GitHelperRepo, AFailedReadIsUnavailableNotEmpty)
{
    const QString repo = initRepo("repo");
    writeFile(repo + "/a.txt", "one\n");
    commitAll(repo);
    writeFile(repo + "/a.txt", "two\n");

    // The real runner, except that the named subcommand times out.
    auto timingOut = [](QString subcommand) {
        // The replacement runner has the same signature as the real one and passes every other
        // call on to runCommandLeniently unchanged.
        return [subcommand](QString program, QStringList arguments, std::chrono::milliseconds timeout,
                   std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
            // git::subcommand skips any "-c key=value" pairs, so the match works on the real
            // subcommand even with settings in front of it.
            if (git::subcommand(arguments) == subcommand)
                throw CommandTimeout(program + " " + arguments.join(' '));
            co_return co_await runCommandLeniently(program, arguments, timeout, env);
        };
    };
    // A diff time-out leaves the status intact but makes the diff nullopt, so callers can tell
    // "unreadable" apart from "no changes".
    auto snapshot = runTask(GitHelper(timingOut("diff")).snapshot(repo));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_EQ(snapshot->status, "## main\n M a.txt");
    EXPECT_FALSE(snapshot->diff.has_value()) << "neither empty nor the plain diff after a time-out";

    snapshot = runTask(GitHelper(timingOut("status")).snapshot(repo));
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_FALSE(snapshot->status.has_value());
    EXPECT_TRUE(snapshot->diff.has_value());

    // When the work-tree probe itself times out, a snapshot is still returned with both fields
    // nullopt, rather than no snapshot as for a non-repository.
    snapshot = runTask(GitHelper(timingOut("rev-parse")).snapshot(repo));
    ASSERT_TRUE(snapshot.has_value()) << "a time-out says nothing about being a repository";
    EXPECT_FALSE(snapshot->status || snapshot->diff);
}

TEST(GitCommandLine, NamesTheSubcommandAndFixesTheSettings)
{
    // Option pairs given with "-c" are skipped, so the first word after them is the subcommand.
    EXPECT_EQ(
        git::subcommand({"-c", "user.name=Nobra", "-c", "commit.gpgSign=false", "commit-tree", "abc"}), "commit-tree");
    EXPECT_EQ(git::subcommand({"rev-parse", "--verify"}), "rev-parse");
    // Every command runs in the given folder via "-C" and turns off colour and fsmonitor before
    // the subcommand.
    EXPECT_EQ(git::arguments("/p", {"status"}),
        (QStringList {"-C", "/p", "-c", "color.ui=false", "-c", "core.fsmonitor=false", "status"}));
    // The environment forces the C locale while keeping the extra variables passed in.
    const EnvironmentMap env = git::environment({{"GIT_INDEX_FILE", "/t/index"}});
    EXPECT_EQ(env.value("LC_ALL"), "C");
    EXPECT_EQ(env.value("GIT_INDEX_FILE"), "/t/index");
}

} // namespace
