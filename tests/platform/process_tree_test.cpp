/*
 * Checks the process helpers: treeMembers picks out of a process table everything that belongs to
 * a run's tree, parseProcessStat reads one stat line, environmentHolds searches a NUL-separated
 * environment block, and listProcesses reads the live system. The table below is the fixture for
 * the membership test. The last test starts a real child carrying a marker variable and expects
 * the listing to flag it.
 */
#include "platform/process_tree.h"

#include "harness/process_helpers.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace varnel::platform;

namespace {

// A table of processes around a tree led by 100, started by us (10) in a session of its own.
const QList<ProcessEntry> table = {
    {.pid = 1, .parent = 0, .group = 1, .session = 1}, {.pid = 10, .parent = 1, .group = 10, .session = 10}, // us
    {.pid = 11, .parent = 10, .group = 10, .session = 10}, // another child of ours, outside the tree
    {.pid = 100, .parent = 10, .group = 100, .session = 100}, // the leader
    {.pid = 101, .parent = 100, .group = 100, .session = 100}, // a background job
    {.pid = 102, .parent = 100, .group = 102, .session = 100}, // a job of its own (set -m)
    {.pid = 103, .parent = 100, .group = 103, .session = 103}, // setsid, its parent alive
    {.pid = 104, .parent = 103, .group = 103, .session = 103}, // and its child
    {.pid = 105, .parent = 10, .group = 105, .session = 105, .marked = true}, // setsid, orphaned to us
    {.pid = 106, .parent = 105, .group = 105, .session = 105}, // its child, its environment wiped
    {.pid = 107, .parent = 1, .group = 107, .session = 107, .marked = true}, // orphaned to the system
    {.pid = 108, .parent = 1, .group = 108, .session = 108}, // a stranger
    {.pid = 109, .parent = 10, .group = 100, .session = 100, .zombie = true}, // dead, not collected
};

TEST(ProcessTree, MembersAreTheSessionTheGroupTheMarkedAndTheirDescendants)
{
    // From leader 100, with us as 10, membership takes the leader's session (101, 102, 109),
    // descendants through parent links (103, 104, and 106 under 105) and every marked process
    // (105, 107). 11 and 108 match none of these.
    EXPECT_EQ(treeMembers(table, 100, 10), (QSet<qint64> {100, 101, 102, 103, 104, 105, 106, 107, 109}));
    // Not even a marked process that is us, or the system's first process.
    QList<ProcessEntry> marked = table;
    marked[0].marked = true;
    marked[1].marked = true;
    EXPECT_FALSE(treeMembers(marked, 100, 10).contains(1));
    EXPECT_FALSE(treeMembers(marked, 100, 10).contains(10));
    // A leader of 0 or 1 yields nothing rather than the whole table.
    EXPECT_TRUE(treeMembers(table, 0, 10).isEmpty());
    EXPECT_TRUE(treeMembers(table, 1, 10).isEmpty());
}

TEST(ProcessTree, ReadsStatLinesWhateverTheCommandIsCalled)
{
    struct Case {
        QByteArray line;
        std::optional<ProcessEntry> expected;
    };
    // The command may itself contain parentheses, as in '(a (b) c)'. Too few fields after it, a
    // non-numeric id or a missing pair of parentheses all give nullopt, and state Z sets zombie.
    const Case cases[] = {
        {"42 (sleep) S 7 42 40 0 -1", ProcessEntry {.pid = 42, .parent = 7, .group = 42, .session = 40}},
        {"43 (a (b) c) R 1 2 3 4", ProcessEntry {.pid = 43, .parent = 1, .group = 2, .session = 3}},
        {"44 (x) Z 9 44 44 0", ProcessEntry {.pid = 44, .parent = 9, .group = 44, .session = 44, .zombie = true}},
        {"45 (x)", std::nullopt},
        {"nope (x) S 1 2 3", std::nullopt},
        {"46 x S 1 2 3", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const auto entry = parseProcessStat(c.line);
        ASSERT_EQ(entry.has_value(), c.expected.has_value());
        if (!entry)
            continue;
        EXPECT_EQ(entry->pid, c.expected->pid);
        EXPECT_EQ(entry->parent, c.expected->parent);
        EXPECT_EQ(entry->group, c.expected->group);
        EXPECT_EQ(entry->session, c.expected->session);
        EXPECT_EQ(entry->zombie, c.expected->zombie);
    }
}

TEST(ProcessTree, AnEnvironmentHoldsOnlyTheWholeEntry)
{
    // The length is passed because the literal holds NUL separators: 7+1 for HOME, 25+1 for the
    // marker and 9+1 for PATH make 44.
    const QByteArray block("HOME=/h\0VARNEL_PROCESS_TREE=1-a-7\0PATH=/bin\0", 44);
    EXPECT_TRUE(environmentHolds(block, "VARNEL_PROCESS_TREE=1-a-7"));
    EXPECT_TRUE(environmentHolds(block, "PATH=/bin"));
    // Only whole entries match: a longer or shorter value fails, as do an empty needle and an
    // empty block.
    EXPECT_FALSE(environmentHolds(block, "VARNEL_PROCESS_TREE=1-a-70"));
    EXPECT_FALSE(environmentHolds(block, "VARNEL_PROCESS_TREE=1-a-"));
    EXPECT_FALSE(environmentHolds(block, ""));
    EXPECT_FALSE(environmentHolds(QByteArray(), "PATH=/bin"));
}

TEST(ProcessTree, ListsTheRunningProcessesWithTheirMark)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VARNEL_PROCESS_TREE"), QStringLiteral("listing-test"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    // The child's parent must be this test process and this process must not be flagged, so the
    // marker is looked for in each process's own environment.
    const QList<ProcessEntry> listed = listProcesses("VARNEL_PROCESS_TREE=listing-test");
    bool sawChild = false;
    bool sawSelf = false;
    for (const ProcessEntry &entry : listed) {
        if (entry.pid == child.processId()) {
            sawChild = true;
            EXPECT_TRUE(entry.marked);
            EXPECT_EQ(entry.parent, ::getpid());
        }
        if (entry.pid == ::getpid()) {
            sawSelf = true;
            EXPECT_FALSE(entry.marked);
        }
    }
    EXPECT_TRUE(sawChild);
    EXPECT_TRUE(sawSelf);
    // Kill and reap the sleep so it does not outlive the test.
    child.kill();
    child.waitForFinished();
}

} // namespace
