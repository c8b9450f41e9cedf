// Starts the real program: the window appears and closes cleanly; a broken installation fails fast.

#include "app_interface.h"
#include "harness/async_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spinUntil;

namespace {

QString windowTree(const QString &display)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
        {QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("-tree")});
    info.waitForFinished(5000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

// A private X server, so the window is a real one that another program can see.
class XServer
{
public:
    XServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        m_process.start(QStringLiteral("Xvfb"),
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        QByteArray out;
        spinUntil(
            [&] {
                out += m_process.readAllStandardOutput();
                return out.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            10s);
        if (!out.contains('\n'))
            return;
        m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        // The server names its display before a client can always reach it: under load the
        // host's first connection was once refused while a later one got through. A server
        // that never answers fails the test that uses it.
        spinUntil([&] { return !windowTree(m_display).isEmpty(); }, 10s);
    }
    ~XServer()
    {
        // Ended politely, it takes its socket and lock file with it; killed, it leaves them behind
        // in /tmp for the next server to find.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    [[nodiscard]] QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

// The id of the first window in an xwininfo tree whose line holds the needle.
QString windowId(const QString &tree, const QString &needle)
{
    for (const QString &line : tree.split(QLatin1Char('\n'))) {
        if (line.contains(needle))
            return line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return {};
}

QString windowProperties(const QString &display, const QString &id)
{
    QProcess props;
    props.start(QStringLiteral("xprop"),
        {QStringLiteral("-display"), display, QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS"),
            QStringLiteral("_NET_WM_WINDOW_OPACITY")});
    props.waitForFinished(5000);
    return QString::fromUtf8(props.readAllStandardOutput());
}

struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString stderrText;
};

ProgramRun runProgram(const QString &program, QProcessEnvironment env, const QStringList &arguments = {})
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.status = process.exitStatus();
    run.stderrText = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A copy of the program in dir with library as its data/app.so (none when library is null).
QString installCopy(const QTemporaryDir &dir, const char *library)
{
    const QString exe = dir.filePath(QStringLiteral("varnel"));
    QFile::copy(QStringLiteral(VARNEL_EXE), exe);
    QFile::setPermissions(exe, QFile::permissions(QStringLiteral(VARNEL_EXE)));
    if (library) {
        QDir(dir.path()).mkdir(QStringLiteral("data"));
        QFile::copy(QString::fromUtf8(library), dir.filePath(QStringLiteral("data/app.so")));
    }
    return exe;
}

QStringList recordLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QProcessEnvironment offscreenEnv(const QString &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    return env;
}

} // namespace

TEST(HostStartup, WindowAppearsAndClosesWithExitCodeZero)
{
    XServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "no Xvfb on this machine";
    QTemporaryDir home;
    auto env = offscreenEnv(home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), server.display());

    QProcess varnel;
    varnel.setProcessEnvironment(env);
    varnel.start(QStringLiteral(VARNEL_EXE), {});
    ASSERT_TRUE(varnel.waitForStarted());

    // The main window is the titled one with the program's class; Qt's helper windows may take the title
    // first, and the main window may be listed before its title is set.
    const QString mainWindow = QStringLiteral("\"Varnel\": (\"varnel\" \"Varnel\")");
    QString tree;
    const bool shown = spinUntil(
        [&] {
            tree = windowTree(server.display());
            return tree.contains(mainWindow) || varnel.state() == QProcess::NotRunning;
        },
        20s);
    ASSERT_TRUE(shown && tree.contains(mainWindow))
        << tree.toStdString() << varnel.readAllStandardError().toStdString();
    EXPECT_TRUE(tree.contains(QStringLiteral("1280x820+80+60"))) << tree.toStdString();

    // Its minimum size, and full opacity once the first frame is on screen.
    const QString id = windowId(tree, mainWindow);
    QString props;
    spinUntil(
        [&] {
            props = windowProperties(server.display(), id);
            return props.contains(QStringLiteral("= 4294967295"));
        },
        10s);
    EXPECT_TRUE(props.contains(QStringLiteral("minimum size: 900 by 600"))) << props.toStdString();
    EXPECT_TRUE(props.contains(QStringLiteral("_NET_WM_WINDOW_OPACITY(CARDINAL) = 4294967295"))) << props.toStdString();

    // A termination request closes the window like its close button does. The app may take its
    // own bounds before it lets the window go (5 s for running chats to stop, 5 s for the rest of
    // its work), and under a sanitizer the process's end runs a leak check over all its memory.
    varnel.terminate();
    ASSERT_TRUE(varnel.waitForFinished(30000));
    EXPECT_EQ(varnel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(varnel.exitCode(), 0) << varnel.readAllStandardError().toStdString();
}

TEST(HostStartup, BrokenInstallationEndsWithOneLineOnStandardError)
{
    struct Case {
        const char *name;
        const char *library; // copied to data/app.so, or null for none
        const char *mentions;
    };
    const Case cases[] = {
        {"missing library", nullptr, "data/app.so"},
        {"missing entry point", NO_ENTRY_APP, "varnel_app_main"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString exe = installCopy(dir, c.library);
        const ProgramRun run = runProgram(exe, offscreenEnv(dir.path()));
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.stderrText.count(QLatin1Char('\n')), 1) << run.stderrText.toStdString();
        EXPECT_TRUE(run.stderrText.contains(QString::fromUtf8(c.mentions))) << run.stderrText.toStdString();
    }
}

// A copy of the program whose app writes down what it was given and behaves as mode says.
struct RecordingInstall {
    explicit RecordingInstall(const char *mode)
        : exe(installCopy(dir, RECORDING_APP))
        , recordPath(dir.filePath(QStringLiteral("record.txt")))
        , env(offscreenEnv(dir.path()))
    {
        env.insert(QStringLiteral("VARNEL_TEST_RECORD"), recordPath);
        env.insert(QStringLiteral("VARNEL_TEST_APP_MODE"), QString::fromLatin1(mode));
    }
    [[nodiscard]] QStringList lines() const { return recordLines(recordPath); }

    QTemporaryDir dir;
    QString exe;
    QString recordPath;
    QProcessEnvironment env;
};

TEST(HostStartup, AppReceivesEveryArgumentInUtf8AfterTheNamesAreSet)
{
    RecordingInstall install("fail");
    // "-reverse" is an option Qt itself would take out of the list: the app still gets it.
    const ProgramRun run = runProgram(install.exe, install.env,
        {QStringLiteral("--chat"), QStringLiteral("two words"), QStringLiteral("\u00e9t\u00e9 \U0001F600"),
            QStringLiteral("-reverse"), QString()});

    // The app said it could not make its views: the program ends at once, saying so.
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.stderrText.contains(QStringLiteral("the application did not start")))
        << run.stderrText.toStdString();
    const auto arg = [](const QByteArray &utf8) {
        return QStringLiteral("arg [%1]").arg(QLatin1String(utf8.toHex()));
    };
    const QStringList expected = {
        QStringLiteral("abi %1").arg(VARNEL_APP_ABI_VERSION),
        QStringLiteral("names Varnel/Varnel"),
        QStringLiteral("data ") + QDir(install.dir.path()).absoluteFilePath(QStringLiteral("data")),
        arg("--chat"),
        arg("two words"),
        arg("\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80"),
        arg("-reverse"),
        arg(""),
    };
    EXPECT_EQ(install.lines(), expected);
}

TEST(HostStartup, CloseRequestWaitsForTheAppsAnswer)
{
    // The answer may come later, or while the request is still being handled; then the process
    // ends at once.
    for (const char *mode : {"hold-close", "close-at-once"}) {
        SCOPED_TRACE(mode);
        RecordingInstall install(mode);
        QProcess varnel;
        varnel.setProcessEnvironment(install.env);
        varnel.start(install.exe, {});
        // Once the app's loop runs, the host's termination handler is in place too.
        ASSERT_TRUE(spinUntil([&] { return install.lines().contains(QStringLiteral("running")); }, 10s));

        varnel.terminate();
        ASSERT_TRUE(varnel.waitForFinished(10000));
        const qint64 ended = QDateTime::currentMSecsSinceEpoch();
        EXPECT_EQ(varnel.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(varnel.exitCode(), 0) << varnel.readAllStandardError().toStdString();
        const QStringList lines = install.lines();
        EXPECT_TRUE(lines.contains(QStringLiteral("close requested"))) << lines.join(u'|').toStdString();
        if (QLatin1String(mode) != QLatin1String("hold-close"))
            continue;
        // The window goes at the request: the app cleans up behind a window the user no longer sees.
        EXPECT_TRUE(lines.contains(QStringLiteral("window shown at the request: no")))
            << lines.join(u'|').toStdString();
        qint64 answered = 0;
        for (const QString &line : lines) {
            if (line.startsWith(QStringLiteral("answered at ")))
                answered = line.mid(12).toLongLong();
        }
        ASSERT_GT(answered, 0) << lines.join(u'|').toStdString();
        // Nothing of the host's is left to wait for once the app has answered.
        EXPECT_LT(ended - answered, 2000) << "the process ended " << ended - answered << " ms after the answer";
    }
}

TEST(HostStartup, NoWindowSystemEndsWithOne)
{
    QTemporaryDir home;
    auto env = offscreenEnv(home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9876"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const ProgramRun run = runProgram(QStringLiteral(VARNEL_EXE), env);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.stderrText.contains(QStringLiteral("varnel:"))) << run.stderrText.toStdString();
}
