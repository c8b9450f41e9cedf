// No process of an agent outlives its run, however it started its children and however the run
// ends: the agent script leaves one child behind in each of the six ways a shell can.

#include "runtime/process_run_helpers.h"

#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "platform/child_process.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <sys/prctl.h>

using namespace run_testing;
using testing_support::processesNamed;
using testing_support::spinUntil;
using testing_support::zombieChildren;

namespace {

// Called with a tag and "exit" or "wait". It prints "ready" and leaves children whose names start
// with the tag, one suffix for each way.
const QString forkingAgent = QStringLiteral(TEST_FIXTURES_DIR "/agents/forks_six_ways.sh");

enum class Ending { agentExits, stop, idleLimit };

struct EndingCase {
    const char *label;
    Ending ending;
    // Orphans come to us and are ours to collect, or they go to the system.
    bool adopting;
};

void PrintTo(const EndingCase &c, std::ostream *os)
{
    *os << c.label;
}

class StrayChildren : public testing::TestWithParam<EndingCase>
{
protected:
    void SetUp() override
    {
        // Makes this test process a subreaper, so orphans of the run are reparented to it rather
        // than to the system.
        if (GetParam().adopting)
            ASSERT_TRUE(varnel::platform::adoptOrphanedDescendants());
    }

    void TearDown() override
    {
        // Clearing the subreaper flag keeps it from carrying over into the cases that leave
        // orphans to the system.
        if (GetParam().adopting)
            ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
};

TEST_P(StrayChildren, NoneOutlivesTheRun)
{
    const EndingCase &c = GetParam();
    // A fresh random tag keeps processes from other cases or earlier runs out of processesNamed.
    const QString tag = QStringLiteral("stray-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    Workspace workspace;
    RunSetup setup;
    setup.runCommand = {QStringLiteral("bash"), forkingAgent, tag,
        c.ending == Ending::agentExits ? QStringLiteral("exit") : QStringLiteral("wait")};
    if (c.ending == Ending::idleLimit)
        setup.idleTimeout = 1500ms;
    std::unique_ptr<AgentRun> run = workspace.start(setup);
    ASSERT_TRUE(spinUntil([&] { return run->recording().text().contains(QStringLiteral("ready")); }, 20s));
    const QStringList ways {tag + "-background", tag + "-double-fork", tag + "-ignores-term", tag + "-job-control",
        tag + "-nohup", tag + "-setsid"};
    // All six children are seen alive before a stop or idle limit, so the empty list later shows
    // the run ended them.
    if (c.ending != Ending::agentExits) {
        EXPECT_EQ(processesNamed(tag + "-"), ways);
    }

    if (c.ending == Ending::stop)
        run->cancel();
    ASSERT_TRUE(run->waitClosed(20s));
    EXPECT_TRUE(spinUntil([&] { return processesNamed(tag + "-").isEmpty(); }, 5s))
        << processesNamed(tag + "-").join(' ').toStdString();
    if (c.adopting) {
        // Only a subreaper has orphans to collect; no zombie children left means each adopted
        // orphan was reaped.
        EXPECT_TRUE(spinUntil([] { return zombieChildren() == 0; }, 5s)) << "orphans left uncollected";
    }
}

// Test names use the index, because the labels contain spaces and commas, which gtest does not
// allow in parameter names.
INSTANTIATE_TEST_SUITE_P(Endings, StrayChildren,
    testing::Values(EndingCase {"the agent exits", Ending::agentExits, true}, EndingCase {"stop", Ending::stop, true},
        EndingCase {"idle limit", Ending::idleLimit, true},
        EndingCase {"the agent exits, orphans to the system", Ending::agentExits, false},
        EndingCase {"stop, orphans to the system", Ending::stop, false}),
    [](const testing::TestParamInfo<EndingCase> &info) { return "case" + std::to_string(info.index); });

} // namespace
