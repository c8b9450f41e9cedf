// A large reply streamed through the real window: the chat screen (sidebar with its status panel,
// message list, composer) in a window, over a run of the app whose agent is the fake agent program
// writing 1 MB or 10 MB of plain text as fast as it can; against the same turn through the chat
// controller of a second run that no window shows, in the same iteration. Counters: both times and
// their ratio; the frames the window drew while the reply streamed, the flushes it had to show and
// frames per flush; the frames it drew in the 3 seconds after the turn (the composer's button takes
// its colour over 200 ms, then nothing changes: the caret is kept still) and, of those, the ones
// after its first half second. Every wait is bounded: a turn that does not settle in time stops
// the program with what it saw, instead of leaving `make bench` waiting.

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

// Stops the program: a benchmark that cannot go on must not wait for ever.
[[noreturn]] void fail(const char *what, const QString &detail = {})
{
    qFatal("app_turn_view_bench: %s%s%s", what, detail.isEmpty() ? "" : ": ", qPrintable(detail));
}

// One run of the app: its scope over a database in a folder of its own, the fake agent as its only
// agent, playing a script of `lines` lines of 100 characters, and one project folder.
struct AgentRun {
    AgentRun(AppScope &scope, const QString &folder, int lines)
    {
        project = folder + u"/project"_s;
        QDir().mkpath(project);
        const QString script = folder + u"/agent.steps"_s;
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            fail("cannot write the agent's script", script);
        file.write("repeat " + QByteArray::number(lines) + ' ' + QByteArray(99, 'w').replace(11, 1, " ") + '\n');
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
        (void)spinUntil(
            [&] {
                const ChatState &state = controller->state();
                return !state.isStreaming && state.messages.size() == before + 2;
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

const QByteArray screenQml = R"(
import QtQuick
import Varnel
Rectangle {
    color: Theme.background
    ChatScreen { objectName: "screen"; anchors.fill: parent }
}
)";

void BM_ReplyThroughTheWindow(benchmark::State &state)
{
    // The caret of the focused composer blinks: a change the window must draw, kept out here.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    const int lines = int(state.range(0)) * 10'000;
    const qsizetype replyChars = qsizetype(lines) * 100;

    BenchWindow shown(screenQml);
    AgentRun windowRun(shown.scope, shown.dir.path(), lines);
    const auto workspace = shown.scope.read(workspaceControllerProvider);
    runTask(workspace->addProject(windowRun.project));

    QTemporaryDir aloneDir;
    AppScope alone;
    std::weak_ptr<AppDatabase> aloneDatabase;
    testing_support::openDatabaseIn(alone, aloneDir.path(), &aloneDatabase);
    AgentRun aloneRun(alone, aloneDir.path(), lines);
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
        runTask(workspace->newChat(workspace->activeProjectId()));
        const QString chatId = workspace->activeSessionId();
        // The chat's controller lives while its pane watches it: the pane of this chat, not the
        // one of the chat before, must be up before the turn (a controller read with nothing
        // watching it goes at once, and its chat never loads).
        QQuickItem *screen = itemNamed(shown.root.get(), u"screen"_s);
        if (!spinUntil(
                [&] {
                    auto *pane = screen->property("pane").value<QQuickItem *>();
                    return pane && pane->property("chatId").toString() == chatId;
                },
                setUpLimit))
            fail("the chat pane did not show");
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

} // namespace

// Argument: megabytes of reply.
BENCHMARK(BM_ReplyThroughTheWindow)
    ->ArgName("mb")
    ->Arg(1)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
