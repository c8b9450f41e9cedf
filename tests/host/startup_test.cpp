// Starts the real program: the window appears and closes cleanly; a broken installation fails fast.

#include "support/async_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::spinUntil;

namespace {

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
        if (out.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    ~XServer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    [[nodiscard]] QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

QString windowTree(const QString &display)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"),
        {QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("-tree")});
    info.waitForFinished(5000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

struct ProgramRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString stderrText;
};

ProgramRun runProgram(const QString &program, QProcessEnvironment env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {});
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

    QString tree;
    const bool shown = spinUntil(
        [&] {
            tree = windowTree(server.display());
            return tree.contains(QStringLiteral("\"Varnel\"")) || varnel.state() == QProcess::NotRunning;
        },
        20s);
    ASSERT_TRUE(shown && tree.contains(QStringLiteral("\"Varnel\"")))
        << tree.toStdString() << varnel.readAllStandardError().toStdString();
    EXPECT_TRUE(tree.contains(QStringLiteral("1280x820"))) << tree.toStdString();

    // A termination request closes the window like its close button does.
    varnel.terminate();
    ASSERT_TRUE(varnel.waitForFinished(10000));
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
        const QString exe = dir.filePath(QStringLiteral("varnel"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VARNEL_EXE), exe));
        QFile::setPermissions(exe, QFile::permissions(QStringLiteral(VARNEL_EXE)));
        if (c.library) {
            QDir(dir.path()).mkdir(QStringLiteral("data"));
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(c.library), dir.filePath(QStringLiteral("data/app.so"))));
        }
        const ProgramRun run = runProgram(exe, offscreenEnv(dir.path()));
        EXPECT_EQ(run.status, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.stderrText.count(QLatin1Char('\n')), 1) << run.stderrText.toStdString();
        EXPECT_TRUE(run.stderrText.contains(QString::fromUtf8(c.mentions))) << run.stderrText.toStdString();
    }
}
