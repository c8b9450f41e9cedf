// The varnel executable: sets the process up, opens the window, loads the app and runs the loop.

#include "app_loader.h"
#include "entry_arguments.h"
#include "host_window.h"
#include "termination_signals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
void failWith(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

// The folder of this executable, found without a QCoreApplication (none exists yet).
QString executableDir(const char *argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    const QString target = self.symLinkTarget();
    return QFileInfo(target.isEmpty() ? QString::fromLocal8Bit(argv0) : target).absolutePath();
}

// Qt gives up with an abort when it cannot reach the window system; for the user that is simply a
// program that could not start.
void exitOnFatal(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    std::fprintf(stderr, "varnel: %s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::_Exit(1);
}

struct CloseBridge {
    HostWindow *window = nullptr;
    static void answer(void *data, bool allow)
    {
        auto *bridge = static_cast<CloseBridge *>(data);
        if (allow && bridge->window)
            bridge->window->allowClose();
    }
};
} // namespace

int main(int argc, char *argv[])
{
    // The organisation and application names decide the per-user data folder: set before the app loads.
    QCoreApplication::setOrganizationName(QStringLiteral("Varnel"));
    QCoreApplication::setApplicationName(QStringLiteral("Varnel"));

    // Every argument the user gave, before Qt takes out the options it understands.
    const std::vector<QByteArray> utf8Args = entryArguments(argc, argv);

    // The app library is found next to the executable, before any window exists, so that a broken
    // installation ends at once with one line saying what is missing.
    const QString appDir = executableDir(argv[0]);
    const LoadedApp app = loadApp(appDir);
    if (!app.entry) {
        failWith(app.error);
        return 1;
    }

    const QtMessageHandler previousHandler = qInstallMessageHandler(exitOnFatal);
    QGuiApplication application(argc, argv);
    qInstallMessageHandler(previousHandler);

    std::vector<const char *> argPointers;
    for (const QByteArray &arg : utf8Args)
        argPointers.push_back(arg.constData());
    const QByteArray dataDir = QDir(appDir).absoluteFilePath(QStringLiteral("data")).toUtf8();

    QQmlEngine engine;
    HostWindow window;
    CloseBridge bridge {&window};
    int exitCode = 0;
    QObject::connect(&window, &HostWindow::cannotDraw, &application, [&](const QString &message) {
        failWith(QStringLiteral("varnel: the window cannot be drawn: %1").arg(message));
        exitCode = 1;
        application.exit(1);
    });

    const VarnelHostContext context {VARNEL_APP_ABI_VERSION, &engine, &window, static_cast<int>(argPointers.size()),
        argPointers.data(), dataDir.constData(), &bridge, &CloseBridge::answer};
    VarnelAppHooks hooks {nullptr, nullptr};
    if (app.entry(&context, &hooks) != 0) {
        failWith(QStringLiteral("varnel: the application did not start"));
        return 1;
    }
    if (hooks.closeRequested) {
        window.setCloseRequestHandler([hooks] { hooks.closeRequested(hooks.appData); });
    }
    onTerminationSignal([&window] { window.close(); });

    window.showOnFirstFrame();
    const int loopResult = application.exec();
    return exitCode != 0 || loopResult != 0 ? 1 : 0;
}
