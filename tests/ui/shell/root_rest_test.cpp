// The whole window at rest, through the real root (sidebar, status panel, chat pane and all) with
// motion on: once a turn is over, or a project folds away, and the short transitions that follow
// are done, the window draws nothing but the caret's blink.

#include "ui/shown_root.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include "harness/async_helpers.h"

#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "data/project_repository.h"
#include "ui/kit/spinner_ring.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStyleHints>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spinUntil;

// Long enough that any running animation would have drawn, short of the caret's half second.
constexpr auto restingQuiet = 300ms;
// The designed transitions (200 ms at most) end well within this.
constexpr auto restsWithin = 2s;

// The caret's blink, set for one test and put back after it.
class CaretBlink
{
public:
    explicit CaretBlink(int flashMs)
        : m_saved(QGuiApplication::styleHints()->cursorFlashTime())
    {
        QGuiApplication::styleHints()->setCursorFlashTime(flashMs);
    }
    ~CaretBlink() { QGuiApplication::styleHints()->setCursorFlashTime(m_saved); }
    CaretBlink(const CaretBlink &) = delete;
    CaretBlink &operator=(const CaretBlink &) = delete;

private:
    int m_saved;
};

struct RestCase {
    const char *name;
    // 0: the caret does not blink.
    int caretFlashMs;
};

void PrintTo(const RestCase &rest, std::ostream *out)
{
    *out << rest.name;
}

class RootRest : public testing::TestWithParam<RestCase>
{ };

TEST_P(RootRest, TheWholeWindowRestsAfterATurn)
{
    const CaretBlink caret(GetParam().caretFlashMs);
    ViewWorld world;
    finishOnboarding(world);
    (void)openProject(world, u"shop"_s);
    // A reply that fills many screens: the question it answers sits far above the list's end.
    world.setAgentScript("out Here it comes.\nsleep 150\nrepeat 2000 " + QByteArray(120, 'x') + "\n");
    world.bridge().theme()->setMotion(1);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    const auto controller = world.scope().read(
        chatControllerProvider, world.scope().read(workspaceControllerProvider)->activeSessionId());
    FrameCount frames(shown.window());

    send(shown, u"Write a long answer"_s);
    ASSERT_TRUE(spinUntil([&] { return controller->state().isStreaming; }));
    ASSERT_TRUE(spinUntil([&] { return !controller->state().isStreaming; }, 30s));
    ASSERT_TRUE(waitUntilStill(shown.window()));
    EXPECT_EQ(SpinnerRing::turningCount(), 0);
    EXPECT_GT(frames.frames(), 0) << "the window drew nothing: frames are not counted here";

    EXPECT_TRUE(frames.waitUntilResting(restingQuiet, restsWithin)) << "the window keeps drawing after the turn";
    frames.restart();
    const auto watched = 2s;
    // Only the caret changes now: it shows and hides once each half flash.
    const int caretFrames
        = GetParam().caretFlashMs > 0 ? int(watched / std::chrono::milliseconds(GetParam().caretFlashMs / 2)) + 1 : 0;
    EXPECT_FALSE(spinUntil([&] { return frames.frames() > caretFrames; }, watched))
        << frames.frames() << " frames drawn in " << watched.count() << " s with only " << caretFrames << " to show";
}

INSTANTIATE_TEST_SUITE_P(Caret, RootRest, testing::Values(RestCase {"still", 0}, RestCase {"blinking", 1000}),
    [](const testing::TestParamInfo<RestCase> &info) { return std::string(info.param.name); });

// The project list has no current row either: a current section that shrinks by forty chats
// would have its invisible highlight shrink after it for seconds, a frame every few milliseconds.
TEST(RootRestSidebar, TheWindowRestsOnceAProjectFoldsAway)
{
    const CaretBlink caret(0);
    ViewWorld world;
    finishOnboarding(world);
    (void)openProject(world, u"shop"_s);
    const auto projects = world.scope().read(projectRepositoryProvider);
    const QString projectId = world.scope().read(workspaceControllerProvider)->activeProjectId();
    for (int i = 0; i < 39; ++i)
        (void)runTask(projects->createSession(projectId));
    world.bridge().theme()->setMotion(1);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    QQuickItem *list = findItem(shown.root(), u"projectList"_s);
    ASSERT_TRUE(list);
    ASSERT_TRUE(spinUntil([&] { return findAllShown(list, u"chatTitle"_s).size() >= 10; }));
    ASSERT_TRUE(waitUntilStill(shown.window()));
    FrameCount frames(shown.window());

    click(findShown(list, u"projectRow"_s));
    ASSERT_TRUE(spinUntil([&] { return findAllShown(list, u"chatTitle"_s).isEmpty(); })) << "not folded";
    ASSERT_TRUE(waitUntilStill(shown.window()));
    EXPECT_TRUE(frames.waitUntilResting(restingQuiet, restsWithin)) << "the window keeps drawing after the fold";
}

} // namespace
