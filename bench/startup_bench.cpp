// Start-up: from the host's start to the first frame drawn of the workspace (the chat screen, its
// sidebar listing all 50 projects of a database with 5,000 chats), against the same host started
// with an app library that shows an empty QML item. Both run the real host executable from a
// folder of their own, in this run, with the same user folders. The difference is the app's
// own start-up; it should stay within 300 ms.

#include "data/app_database.h"
#include "data/project_repository.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;
using namespace varnel;

namespace {

constexpr int projectCount = 50;
constexpr int chatsPerProject = 100;
constexpr int startTimeoutMs = 30000;

// The user folders of every start: a home whose database holds the projects and chats, with the
// onboarding done and the consent given.
class StartWorld
{
public:
    StartWorld()
    {
        // VARNEL_BENCH_KEEP=1 leaves the folders for a look at a start that went wrong.
        m_root.setAutoRemove(!qEnvironmentVariableIsSet("VARNEL_BENCH_KEEP"));
        if (!m_root.autoRemove())
            std::fprintf(stderr, "start-up world: %s\n", qPrintable(m_root.path()));
        QDir(m_root.path()).mkpath(u"home/.config"_s);
        // Where the host's organisation and application names put the app's data on Linux.
        const QString support = m_root.filePath(u"data/Varnel/Varnel"_s);
        AppDatabase database([support] { return support; });
        ProjectRepository projects(database);
        SettingsRepository settings(database);
        for (int p = 0; p < projectCount; ++p) {
            const QString folder = m_root.filePath(u"projects/project-%1"_s.arg(p, 2, 10, QChar(u'0')));
            QDir().mkpath(folder);
            const auto added = QCoro::waitFor(projects.addProject(folder));
            for (int c = 0; c < chatsPerProject; ++c)
                QCoro::waitFor(projects.createSession(added.project.id));
        }
        QCoro::waitFor(settings.setString(QString::fromUtf16(settings_keys::onboardingDone), u"true"_s));
        QCoro::waitFor(settings.setString(
            QString::fromUtf16(settings_keys::consentVersion), QString::number(settings_keys::currentConsentVersion)));
        // No network: analytics off, so that no start waits on it.
        QCoro::waitFor(settings.setString(QString::fromUtf16(settings_keys::analyticsEnabled), u"false"_s));
        QCoro::waitFor(database.close());
    }

    [[nodiscard]] QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, m_root.filePath(u"home"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, m_root.filePath(u"home/.config"_s));
        env.insert(u"XDG_DATA_HOME"_s, m_root.filePath(u"data"_s));
        env.insert(u"XDG_CACHE_HOME"_s, m_root.filePath(u"cache"_s));
        if (!env.contains(u"QT_QPA_PLATFORM"_s))
            env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"VARNEL_BENCH_PROJECTS"_s, QString::number(projectCount));
        return env;
    }

private:
    QTemporaryDir m_root;
};

StartWorld &world()
{
    static StartWorld made;
    return made;
}

// Milliseconds from the start of the host to its "first-frame" line; nullopt when it never came.
std::optional<double> startOnce(const QString &host, QString *failure)
{
    QProcess process;
    process.setProcessEnvironment(world().environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(host, {});
    std::optional<double> elapsed;
    while (clock.elapsed() < startTimeoutMs) {
        if (!process.waitForReadyRead(startTimeoutMs - int(clock.elapsed())))
            break;
        if (process.readAllStandardOutput().contains("first-frame\n")) {
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!elapsed)
        *failure = QString::fromLocal8Bit(process.readAllStandardError()).right(2000);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return elapsed;
}

void runStarts(benchmark::State &state, const QString &host)
{
    world();
    QString failure;
    for (auto _ : state) {
        const auto elapsed = startOnce(host, &failure);
        if (!elapsed) {
            state.SkipWithError(("no first frame: " + failure).toStdString().c_str());
            return;
        }
        state.SetIterationTime(*elapsed / 1000.0);
    }
}

void BM_StartupEmptyWindow(benchmark::State &state)
{
    runStarts(state, QStringLiteral(STARTUP_EMPTY_HOST));
}

void BM_StartupWorkspace(benchmark::State &state)
{
    runStarts(state, QStringLiteral(STARTUP_WORKSPACE_HOST));
}

BENCHMARK(BM_StartupEmptyWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_StartupWorkspace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace
