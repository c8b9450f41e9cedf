// A large reply streamed through the real window: the chat screen (sidebar with its status panel,
// message list, composer) in a window, over a run of the app whose agent is the fake agent program
// writing 1 MB or 10 MB of plain text as fast as it can; against the same turn through the chat
// controller of a second run that no window shows, in the same iteration. Counters: both times and
// their ratio; the frames the window drew while the reply streamed, the flushes it had to show and
// frames per flush; the frames it drew in the 3 seconds after the turn (the composer's button takes
// its colour over 200 ms, then nothing changes: the caret is kept still) and, of those, the ones
// after its first half second. Beside it, a slow reply (a line of 80 characters every 62 ms for 4 s,
// about 16 text updates a second, as a reply streams when the agent thinks as it writes), through
// the same window: the frames it drew while the reply streamed, per text update, with the steps of
// the spinners (12 every 900 ms) counted apart. Offscreen, Qt Quick draws with its software render
// loop, which draws a second frame after any frame in whose layout pass (polish) an item moved:
// a live row that grows moves the list's rows there, so each text update counts two frames. The
// render loops of a graphics card draw such a frame once; run under Xvfb on xcb to count as the
// app's window draws (`xvfb-run -a env QT_QPA_PLATFORM=xcb build/bench/app_turn_view_bench`).
// Every wait is bounded: a turn that does not settle in time stops the program with what it saw,
// instead of leaving `make bench` waiting.

#include "view_bench_window.h"

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "data/project_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;
using view_bench::BenchWindow;

namespace {

// A 10 MB turn takes a few seconds through either; far past that it is not coming.
constexpr auto turnLimit = std::chrono::seconds(120);
constexpr auto setUpLimit = std::chrono::seconds(20);
constexpr auto watchedAfter = std::chrono::seconds(3);
constexpr auto transitionsOver = std::chrono::milliseconds(500);
// The slow reply: a line every 62 ms for about 4 s.
constexpr int slowLines = 64;
constexpr auto slowLineGap = std::chrono::milliseconds(62);

// Stops the program: a benchmark that cannot go on must not wait for ever.
[[noreturn]] void fail(const char *what, const QString &detail = {})
{
    qFatal("app_turn_view_bench: %s%s%s", what, detail.isEmpty() ? "" : ": ", qPrintable(detail));
}

// The fake agent's script for a reply of `lines` lines of 100 characters written as fast as it can.
QByteArray fastReply(int lines)
{
    return "repeat " + QByteArray::number(lines) + ' ' + QByteArray(99, 'w').replace(11, 1, " ") + '\n';
}

// One run of the app: its scope over a database in a folder of its own, the fake agent as its only
// agent, playing the script, and one project folder.
struct AgentRun {
    AgentRun(AppScope &scope, const QString &folder, const QByteArray &steps)
    {
        project = folder + u"/project"_s;
        QDir().mkpath(project);
        const QString script = folder + u"/agent.steps"_s;
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            fail("cannot write the agent's script", script);
        file.write(steps);
        file.close();
        // Status checks answer with a version line, not with the reply's script.
        const QString version = folder + u"/version.steps"_s;
        QFile versionFile(version);
        if (!versionFile.open(QIODevice::WriteOnly))
            fail("cannot write the agent's version script", version);
        versionFile.write("out fake-agent 1.0.0\n");
        versionFile.close();
        const auto agents = scope.read(agentSettingsProvider);
        if (!spinUntil([&] { return agents->isLoaded(); }, setUpLimit))
            fail("the stored agents were not read");
        for (const ProviderConfig &builtIn : AgentSettingsController::builtIns())
            runTask(agents->saveAgent(builtIn.copyWith({.enabled = false})));
        ProviderConfig fake;
        fake.id = u"fake"_s;
        fake.name = u"Fake Agent"_s;
        fake.outputFormat = OutputFormat::plain;
        fake.priority = 1;
        fake.runCommand = {QStringLiteral(FAKE_AGENT_PATH), u"--script"_s, script};
        fake.detectCommand = {QStringLiteral(FAKE_AGENT_PATH), u"--script"_s, version};
        runTask(agents->saveAgent(fake));
    }
    QString project;
};

// Sends a message in the chat and waits until its reply is settled and stored; in milliseconds.
double turnIn(AppScope &scope, const QString &chatId, qsizetype replyChars)
{
    // Watched while the turn runs: a controller that nothing watches is disposed at once, and
    // its chat never loads (the pane may not watch it yet, and no view watches the second run).
    const Watch<ChatController> watched = scope.watch(chatControllerProvider, chatId);
    const auto controller = watched.get();
    if (!spinUntil([&] { return !controller->state().isLoading; }, setUpLimit))
        fail("the chat did not load");
    const auto before = controller->state().messages.size();
    const double ms = view_bench::millisecondsOf([&] {
        spawn(controller->sendMessage(u"Stream a long answer"_s));
        // A long reply settles with its first block and is shown whole once all of it is stored.
        (void)spinUntil(
            [&] {
                const ChatState &state = controller->state();
                return !state.isStreaming && state.messages.size() == before + 2
                    && state.messages.last().content.size() >= replyChars;
            },
            turnLimit);
    });
    const ChatState &state = controller->state();
    if (state.isStreaming || state.messages.size() != before + 2)
        fail("the turn did not settle in time",
            u"streaming %1, %2 messages, error %3"_s.arg(state.isStreaming)
                .arg(state.messages.size())
                .arg(state.errorMessage.value_or(u"none"_s)));
    if (state.messages.last().content.size() < replyChars)
        fail("the reply was cut short", QString::number(state.messages.last().content.size()));
    return ms;
}

// The item of that object name in the window's item tree (a repeater's items are not object
// children of the page), or null.
QQuickItem *itemNamed(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// The first item of that type in the window's item tree, or null.
QQuickItem *itemOfType(QQuickItem *root, const char *type)
{
    if (root->inherits(type))
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = itemOfType(child, type))
            return found;
    }
    return nullptr;
}

const QByteArray screenQml = R"(
import QtQuick
import Varnel
Rectangle {
    color: Theme.background
    ChatScreen { objectName: "screen"; anchors.fill: parent }
}
)";

// A new chat in the window's project, once its pane shows it; the program stops when it does not
// show in time. The chat's controller lives while its pane watches it: the pane of this chat, not
// the one of the chat before, must be up before a turn (a controller read with nothing watching
// it goes at once, and its chat never loads).
QString newChatShown(BenchWindow &shown)
{
    const auto workspace = shown.scope.read(workspaceControllerProvider);
    runTask(workspace->newChat(workspace->activeProjectId()));
    const QString chatId = workspace->activeSessionId();
    QQuickItem *screen = itemNamed(shown.root.get(), u"screen"_s);
    if (!spinUntil(
            [&] {
                auto *pane = screen->property("pane").value<QQuickItem *>();
                return pane && pane->property("chatId").toString() == chatId;
            },
            setUpLimit))
        fail("the chat pane did not show");
    return chatId;
}

void BM_ReplyThroughTheWindow(benchmark::State &state)
{
    // The caret of the focused composer blinks: a change the window must draw, kept out here.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const int lines = int(state.range(0)) * 10'000;
    const qsizetype replyChars = qsizetype(lines) * 100;

    BenchWindow shown(screenQml);
    AgentRun windowRun(shown.scope, shown.dir.path(), fastReply(lines));
    const auto workspace = shown.scope.read(workspaceControllerProvider);
    runTask(workspace->addProject(windowRun.project));

    QTemporaryDir aloneDir;
    AppScope alone;
    std::weak_ptr<AppDatabase> aloneDatabase;
    testing_support::openDatabaseIn(alone, aloneDir.path(), &aloneDatabase);
    AgentRun aloneRun(alone, aloneDir.path(), fastReply(lines));
    const auto projects = alone.read(projectRepositoryProvider);
    const QString aloneProject = runTask(projects->addProject(aloneRun.project)).project.id;

    int frames = 0;
    QObject::connect(&shown.window, &QQuickWindow::frameSwapped, &shown.window, [&] { ++frames; });

    double windowMs = 0;
    double aloneMs = 0;
    double streamingFrames = 0;
    double flushes = 0;
    double framesAfter = 0;
    double framesAfterTransitions = 0;
    for (auto _ : state) {
        // A new chat each time in both runs: every turn starts from an empty chat.
        const QString chatId = newChatShown(shown);
        const Watch<ChatController> controller = shown.scope.watch(chatControllerProvider, chatId);
        int flushed = 0;
        const auto counting = QObject::connect(
            controller.get().get(), &ChatController::streamingTextChanged, &shown.window, [&] { ++flushed; });
        frames = 0;
        windowMs += turnIn(shown.scope, chatId, replyChars);
        streamingFrames += frames;
        flushes += flushed;
        QObject::disconnect(counting);

        // The measure itself: what draws here draws after the turn.
        frames = 0;
        (void)spinUntil([] { return false; }, transitionsOver);
        const int transitionFrames = frames;
        (void)spinUntil([] { return false; }, watchedAfter - transitionsOver);
        framesAfter += frames;
        framesAfterTransitions += frames - transitionFrames;

        const QString aloneChat = runTask(projects->createSession(aloneProject)).id;
        aloneMs += turnIn(alone, aloneChat, replyChars);
    }
    const double n = double(state.iterations());
    state.counters["window_turn_ms"] = windowMs / n;
    state.counters["controller_turn_ms"] = aloneMs / n;
    state.counters["window_to_controller"] = aloneMs > 0 ? windowMs / aloneMs : 0.0;
    state.counters["frames_streaming"] = streamingFrames / n;
    state.counters["flushes"] = flushes / n;
    state.counters["frames_per_flush"] = flushes > 0 ? streamingFrames / flushes : 0.0;
    state.counters["frames_3s_after"] = framesAfter / n;
    state.counters["frames_after_0.5s"] = framesAfterTransitions / n;
}

QByteArray slowReply()
{
    QByteArray steps;
    for (int line = 0; line < slowLines; ++line)
        steps += "out Line " + QByteArray::number(line)
            + " of a reply that streams as the agent thinks, word by word.\n" + "sleep "
            + QByteArray::number(slowLineGap.count()) + '\n';
    return steps;
}

void BM_SlowReplyThroughTheWindow(benchmark::State &state)
{
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    BenchWindow shown(screenQml);
    AgentRun run(shown.scope, shown.dir.path(), slowReply());
    const auto workspace = shown.scope.read(workspaceControllerProvider);
    runTask(workspace->addProject(run.project));

    int frames = 0;
    QObject::connect(&shown.window, &QQuickWindow::frameSwapped, &shown.window, [&] { ++frames; });
    double streamingFrames = 0;
    double updates = 0;
    double spinnerSteps = 0;
    double turnMs = 0;
    for (auto _ : state) {
        const QString chatId = newChatShown(shown);
        const Watch<ChatController> controller = shown.scope.watch(chatControllerProvider, chatId);
        // Settled first: the frames of opening the chat are not the reply's.
        (void)spinUntil([] { return false; }, transitionsOver);
        int updated = 0;
        int stepped = 0;
        QObject counting;
        QObject::connect(controller.get().get(), &ChatController::streamingTextChanged, &counting, [&] { ++updated; });
        // The spinners all step together: one ring's steps count them all.
        QPointer<QQuickItem> ring;
        frames = 0;
        turnMs += view_bench::millisecondsOf([&] {
            spawn(controller->sendMessage(u"Stream a slow answer"_s));
            (void)spinUntil(
                [&] {
                    if (!ring) {
                        ring = itemOfType(shown.root.get(), "varnel::SpinnerRing");
                        if (ring)
                            QObject::connect(ring, &QQuickItem::rotationChanged, &counting, [&] { ++stepped; });
                    }
                    return !controller->state().isStreaming && !controller->state().messages.isEmpty();
                },
                turnLimit);
        });
        if (controller->state().isStreaming)
            fail("the slow turn did not settle in time");
        streamingFrames += frames;
        updates += updated;
        spinnerSteps += stepped;
    }
    const double n = double(state.iterations());
    state.counters["turn_ms"] = turnMs / n;
    state.counters["text_updates"] = updates / n;
    state.counters["spinner_steps"] = spinnerSteps / n;
    state.counters["frames_streaming"] = streamingFrames / n;
    state.counters["frames_per_update"] = updates > 0 ? streamingFrames / updates : 0.0;
    state.counters["frames_beyond_updates_and_steps"] = (streamingFrames - updates - spinnerSteps) / n;
}

} // namespace

BENCHMARK(BM_SlowReplyThroughTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Argument: megabytes of reply.
BENCHMARK(BM_ReplyThroughTheWindow)
    ->ArgName("mb")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
