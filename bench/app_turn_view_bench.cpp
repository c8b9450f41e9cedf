// A large reply streamed through the real window: the chat screen (sidebar, message list,
// composer) in a window, over a run of the app whose agent is the fake agent program writing 1 MB
// or 10 MB of plain text as fast as it can; against the same turn through the chat controller of
// a second run that no window shows, in the same iteration. Counters: both times and their ratio,
// the frames the window drew while the reply streamed (and the flushes it had to show), and the
// frames it drew in the 3 seconds after the turn, when nothing changes.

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

constexpr auto turnLimit = std::chrono::minutes(5);

// One run of the app: its scope over a database in a folder of its own, the fake agent as its only
// agent, playing a script of `lines` lines of 100 characters, and one project folder.
struct AgentRun {
    AgentRun(AppScope &scope, const QString &folder, int lines)
    {
        QDir().mkpath(folder + u"/project"_s);
        project = folder + u"/project"_s;
        const QString script = folder + u"/agent.steps"_s;
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the agent's script");
        file.write("repeat " + QByteArray::number(lines) + ' ' + QByteArray(99, 'w').replace(11, 1, " ") + '\n');
        file.close();
        const QString version = folder + u"/version.steps"_s;
        QFile versionFile(version);
        if (!versionFile.open(QIODevice::WriteOnly))
            qFatal("cannot write the agent's version script");
        versionFile.write("out fake-agent 1.0.0\n");
        versionFile.close();
        const auto agents = scope.read(agentSettingsProvider);
        spinUntil([&] { return agents->isLoaded(); }, std::chrono::seconds(10));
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

// Sends a message in the chat and waits until its reply is settled; in milliseconds.
double turnIn(AppScope &scope, const QString &chatId, qsizetype replyChars)
{
    const auto controller = scope.read(chatControllerProvider, chatId);
    spinUntil([&] { return !controller->state().isLoading; }, std::chrono::seconds(10));
    const int before = int(controller->state().messages.size());
    const double ms = view_bench::millisecondsOf([&] {
        spawn(controller->sendMessage(u"Stream a long answer"_s));
        spinUntil(
            [&] {
                const ChatState &state = controller->state();
                return !state.isStreaming && state.messages.size() == before + 2;
            },
            turnLimit);
    });
    const ChatState &state = controller->state();
    if (state.messages.size() != before + 2 || state.messages.last().content.size() < replyChars)
        qFatal("the turn did not settle its reply: %s", qPrintable(state.errorMessage.value_or(QString())));
    return ms;
}

const QByteArray screenQml = R"(
import QtQuick
import Varnel
Rectangle {
    color: Theme.background
    ChatScreen { anchors.fill: parent }
}
)";

void BM_ReplyThroughTheWindow(benchmark::State &state)
{
    // The caret of the focused composer would draw a frame every half second.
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
    for (auto _ : state) {
        // A new chat each time in both runs: every turn starts from an empty chat.
        runTask(workspace->newChat(workspace->activeProjectId()));
        const QString chatId = workspace->activeSessionId();
        spinUntil([&] { return shown.root->findChild<QObject *>(u"messageList"_s) != nullptr; });
        const auto controller = shown.scope.read(chatControllerProvider, chatId);
        int flushed = 0;
        const auto counting = QObject::connect(
            controller.get(), &ChatController::streamingTextChanged, controller.get(), [&] { ++flushed; });
        frames = 0;
        windowMs += turnIn(shown.scope, chatId, replyChars);
        streamingFrames += frames;
        flushes += flushed;
        QObject::disconnect(counting);

        // The measure itself: whatever draws in these 3 seconds draws with nothing changing.
        frames = 0;
        spinUntil([] { return false; }, std::chrono::seconds(3));
        framesAfter += frames;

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
