/*
 * Runs detached tasks inside a wrapper coroutine that counts them in a process-wide atomic. Any
 * exception that escapes becomes one debug line naming its demangled type. reportUnhandled
 * rethrows the pointer only so that the ABI can name the type of the current exception.
 */
#include "support/spawn.h"

#include "support/product.h"

#include <QDebug>

#include <atomic>
#include <cxxabi.h>
#include <memory>

namespace varnel {

namespace {
QString demangle(const char *name)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, so its result is freed with std::free; when it fails,
    // the mangled name is printed as it is.
    std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

// Counted atomically: a task may be spawned from the database worker too.
std::atomic<int> g_running = 0;

QString currentTypeName()
{
    const std::type_info *type = abi::__cxa_current_exception_type();
    return type ? demangle(type->name()) : QStringLiteral("unknown");
}
} // namespace

void reportUnhandled(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (...) {
        qDebug().noquote() << productName() + QStringLiteral(": unhandled ") + currentTypeName();
    }
}

namespace detail {
QCoro::Task<> runDetached(QCoro::Task<> task)
{
    ++g_running;
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandled(std::current_exception());
    }
    // Also reached after the catch, so a task that threw still leaves the count.
    --g_running;
}
} // namespace detail

int runningSpawnedTasks()
{
    return g_running;
}

} // namespace varnel
