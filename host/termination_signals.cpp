/*
 * Relays SIGTERM and SIGINT to the Qt event loop. Each signal writes one byte into a socket pair,
 * and a QSocketNotifier on the other end drains the bytes and runs the caller's handler on the
 * main thread. The notifier is parented to QCoreApplication::instance(), so call this once the
 * application object exists.
 */
#include "termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void writeSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe calls here; the event loop does the rest.
    [[maybe_unused]] auto written = ::write(g_signalPipe[1], &byte, 1);
}
} // namespace

void onTerminationSignal(std::function<void()> handler)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    // Owned by the application, so it goes with it.
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler = std::move(handler)] {
        char buffer[16];
        // One read takes up to 16 pending bytes, so signals that arrive together run the handler
        // once.
        [[maybe_unused]] auto read = ::read(g_signalPipe[0], buffer, sizeof buffer);
        handler();
    });
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
