// The varnel executable: sets the process up, opens the window, loads the app and runs the loop.

#include "app_loader.h"
#include "host_window.h"
#include "termination_signals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>

#include <cstdio>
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

    // The app library is found next to the executable, before any window exists, so that a broken
    // installation ends at once with one line saying what is missing.
    const LoadedApp app = loadApp(executableDir(argv[0]));
    if (!app.entry) {
        failWith(app.error);
        return 1;
    }
    QGuiApplication application(argc, argv);

    std::vector<QByteArray> utf8Args;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        utf8Args.push_back(arguments.at(i).toUtf8());
    std::vector<const char *> argPointers;
    for (const QByteArray &arg : utf8Args)
        argPointers.push_back(arg.constData());

    QQmlEngine engine;
    HostWindow window;
    CloseBridge bridge {&window};

    const VarnelHostContext context {VARNEL_APP_ABI_VERSION, &engine, &window, static_cast<int>(argPointers.size()),
        argPointers.data(), &bridge, &CloseBridge::answer};
    VarnelAppHooks hooks {nullptr, nullptr};
    if (app.entry(&context, &hooks) != 0) {
        failWith(QStringLiteral("varnel: the application did not start"));
        return 1;
    }
    if (hooks.closeRequested) {
        window.setCloseRequestHandler([hooks] { hooks.closeRequested(hooks.appData); });
    }
    onTerminationSignal([&window] { window.close(); });

    window.show();
    return application.exec() == 0 ? 0 : 1;
}
