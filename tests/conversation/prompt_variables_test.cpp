/*
 * Tests filling prompt templates with placeholders for the project name, path, date, git branch,
 * status and diff, and file contents. The git placeholders use one snapshot per fill from a
 * GitHelper whose runner counts the work-tree probes. Text without git placeholders must start no
 * git at all. File placeholders resolve paths, links included, and read only inside the project
 * folder. Long files come out as the same middle cut as the whole text would give.
 */
#include "conversation/prompt_variables.h"

#include "harness/async_helpers.h"
#include "harness/git_sandbox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::runTask;

namespace {

// The branch is read from the first line after trimming: a "...upstream" part is dropped, and an
// unborn branch is taken from "No commits yet on". A missing or misplaced header gives
// "(unknown)".
TEST(BranchFromStatus, ReadsTheFirstLine)
{
    const struct {
        const char *status;
        const char *branch;
    } cases[] = {
        {"## main...origin/main [ahead 1]\n M a.txt", "main"},
        {"## No commits yet on trunk", "trunk"},
        {"## HEAD (no branch)", "(detached HEAD)"},
        {"## feature/x", "feature/x"},
        {"  ## main  \n", "main"},
        {" M a.txt\n## main", "(unknown)"},
        {"", "(unknown)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(branchFromStatus(c.status), c.branch);
    }
}

// The real runner, counting the work-tree tests, i.e. the snapshots taken.
struct CountingGit {
    // The counter is shared, so every helper made from this struct, and every copy of the runner
    // lambda, adds to the same count.
    std::shared_ptr<int> snapshots = std::make_shared<int>(0);
    GitHelper helper()
    {
        return GitHelper([count = snapshots](QString program, QStringList arguments, std::chrono::milliseconds timeout,
                             std::optional<EnvironmentMap> env) -> QCoro::Task<CommandResult> {
            // Each snapshot starts with one "rev-parse --is-inside-work-tree" call, so counting
            // that call counts snapshots.
            if (arguments.contains("--is-inside-work-tree"))
                ++*count;
            co_return co_await runCommandLeniently(program, arguments, timeout, env);
        });
    }
};

class PromptVariables : public testing_support::GitSandbox
{
protected:
    QString fill(const QString &text, const QString &folder)
    {
        // The project name and date are fixed so the expected texts can spell them out. The
        // 20-second limit stops a hung git call.
        return runTask(fillPromptVariables(text, m_git.helper(), folder, "Demo", QDate(2026, 3, 7)), 20s);
    }

    CountingGit m_git;
};

TEST_F(PromptVariables, GitFactsForEachRepositoryState)
{
    const QString text = "[{branch}] [{git_status}] [{git_diff}]";

    const QString fresh = initRepo("fresh");
    // A new repository has a branch but no commits, and the diff placeholder shows a message
    // instead of empty text.
    EXPECT_EQ(fill(text, fresh), "[main] [## No commits yet on main] [(no uncommitted changes)]");

    const QString repo = initRepo("repo");
    writeFile(repo + "/a.txt", "one\n");
    commitAll(repo);
    EXPECT_EQ(fill(text, repo), "[main] [## main] [(no uncommitted changes)]") << "clean";

    writeFile(repo + "/a.txt", "two\n");
    const QString dirty = fill(text, repo);
    EXPECT_TRUE(dirty.startsWith("[main] [## main\n M a.txt] [diff --git a/a.txt b/a.txt")) << dirty.toStdString();
    EXPECT_TRUE(dirty.endsWith("-one\n+two]")) << dirty.toStdString();

    git(repo, {"checkout", "-q", "--detach"});
    EXPECT_TRUE(fill(text, repo).startsWith("[(detached HEAD)] [## HEAD (no branch)\n M a.txt]"));

    const QString plain = path("plain");
    QDir().mkpath(plain);
    // Outside a repository all three git placeholders give the same message, and the probe still
    // runs, so this call counts too.
    EXPECT_EQ(fill(text, plain), "[(not a git repository)] [(not a git repository)] [(not a git repository)]");
    // There were five fills with git placeholders: fresh, clean, dirty, detached and plain. Three
    // placeholders in one text still cost one snapshot each time.
    EXPECT_EQ(*m_git.snapshots, 5) << "one snapshot per call";
}

TEST_F(PromptVariables, PlainFactsNeedNoGitAndOtherBracesStay)
{
    const QString folder = path("proj");
    QDir().mkpath(folder);
    EXPECT_EQ(fill("{project_name} in {project_path} on {date}", folder),
        QStringLiteral("Demo in %1 on 2026-03-07").arg(folder));
    // Placeholder names are case-sensitive, and a file placeholder needs a path. Unknown,
    // malformed or unclosed braces are left as written.
    EXPECT_EQ(
        fill("{Date} {file:} {file:a{b} {unknown} {branch", folder), "{Date} {file:} {file:a{b} {unknown} {branch");
    EXPECT_EQ(fill("no braces at all", folder), "no braces at all");
    EXPECT_EQ(*m_git.snapshots, 0);
}

TEST_F(PromptVariables, FilesAreReadOnlyInsideTheProject)
{
    const QString project = path("proj");
    writeFile(project + "/src/main.c", "int main(void);\n");
    writeFile(path("notes.txt"), "outside the project\n");
    writeFile(path("proj2/secret.txt"), "a neighbour named like the project\n");
    ASSERT_TRUE(QFile::link(path("notes.txt"), project + "/link-out"));
    ASSERT_TRUE(QFile::link(path("proj2"), project + "/dir-out"));
    ASSERT_TRUE(QFile::link(project + "/src/main.c", project + "/link-in"));
    QDir().mkpath(project + "/folder");

    const struct {
        const char *placeholder;
        QString expected;
    } cases[] = {
        {"{file:src/main.c}", "int main(void);\n"},
        {"{file: src/main.c }", "int main(void);\n"},
        {"{file:./src/../src/main.c}", "int main(void);\n"},
        {"{file:link-in}", "int main(void);\n"},
        {"{file:missing.txt}", "(file not found: missing.txt)"},
        {"{file:../notes.txt}", "(not read: ../notes.txt is outside the project)"},
        {"{file:../proj2/secret.txt}", "(not read: ../proj2/secret.txt is outside the project)"},
        {"{file:src/../../notes.txt}", "(not read: src/../../notes.txt is outside the project)"},
        {"{file:link-out}", "(not read: link-out is outside the project)"},
        {"{file:dir-out/secret.txt}", "(not read: dir-out/secret.txt is outside the project)"},
        {"{file:folder}", "(could not read folder)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.placeholder);
        EXPECT_EQ(fill(c.placeholder, project), c.expected);
    }
    const QString absolute = QStringLiteral("{file:%1}").arg(path("notes.txt"));
    EXPECT_EQ(fill(absolute, project), QStringLiteral("(not read: %1 is outside the project)").arg(path("notes.txt")));
    const QString absoluteMissing = QStringLiteral("{file:%1}").arg(path("nothing-here.txt"));
    // The answer for an outside path does not depend on whether it exists, so it reveals nothing
    // about files outside the project.
    EXPECT_EQ(fill(absoluteMissing, project),
        QStringLiteral("(not read: %1 is outside the project)").arg(path("nothing-here.txt")))
        << "whether something outside exists is never asked";
    // An absolute path is allowed when it resolves inside the project.
    EXPECT_EQ(fill(QStringLiteral("{file:%1/src/main.c}").arg(project), project), "int main(void);\n");
}

TEST_F(PromptVariables, LongAndBrokenFilesAreCutAndDecodedLeniently)
{
    const QString project = path("proj");
    writeFile(project + "/bad.txt", "ok \xff\xfe end");
    EXPECT_EQ(fill("{file:bad.txt}", project), QStringLiteral("ok \uFFFD\uFFFD end"));

    // Larger than what is read whole: the head and the tail still come out as the cut of the whole.
    QByteArray big;
    // Each block is 300000 letters plus a three-byte "…", repeated five times to 1500015 bytes. A
    // file read in parts must still give exactly truncateMiddle of the whole decoded text, at
    // 20000 units.
    for (int i = 0; i < 300000; ++i)
        big += char('a' + i % 26);
    big += "\xe2\x80\xa6"; // "…" broken by nothing, ending the file
    big = big.repeated(5);
    writeFile(project + "/big.txt", big);
    const QString whole = QString::fromUtf8(big);
    EXPECT_EQ(fill("{file:big.txt}", project), truncateMiddle(whole, 20000));
    EXPECT_EQ(fill("{file:big.txt}", project).size(), 20000);
}

} // namespace
