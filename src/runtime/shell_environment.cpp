/*
 * Keeps the extra environment once per application and builds on it what a child process gets: the
 * application's environment with the extra variables laid over it, the resolved path of a program,
 * and whether a variable is set. Every public lookup goes through the one static cache, so the
 * first caller starts the computation and later callers reuse its stored value or await its
 * pending future.
 */
#include "runtime/shell_environment.h"

#include "support/spawn.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace varnel {

ExtraEnvironmentCache::ExtraEnvironmentCache(Compute compute)
    : m_compute(std::move(compute))
    , m_state(std::make_shared<State>())
{ }

QCoro::Task<EnvironmentMap> ExtraEnvironmentCache::get()
{
    if (m_state->value)
        co_return *m_state->value;
    // Only the first caller makes the promise; callers that arrive while the computation runs find
    // pending set and await the same future.
    if (!m_state->pending) {
        auto promise = std::make_shared<QPromise<EnvironmentMap>>();
        promise->start();
        m_state->pending = promise->future();
        // The parts are parameters, not captures, so the coroutine frame keeps its own copies of
        // the compute function, the shared state and the promise, and the computation can finish
        // even after the cache is gone.
        auto run = [](Compute compute, std::shared_ptr<State> state,
                       std::shared_ptr<QPromise<EnvironmentMap>> promise) -> QCoro::Task<> {
            EnvironmentMap value;
            try {
                value = co_await compute();
            } catch (...) {
                // Without the extra variables children still get the application's own environment.
                value = {};
            }
            // Stored before the promise finishes, so every later call returns the value at once
            // without touching the future.
            state->value = value;
            promise->addResult(value);
            promise->finish();
        };
        spawn(run(m_compute, m_state, promise));
    }
    const QFuture<EnvironmentMap> pending = *m_state->pending;
    co_return co_await pending;
}

namespace {
ExtraEnvironmentCache &sharedCache()
{
    static ExtraEnvironmentCache cache([]() -> QCoro::Task<EnvironmentMap> { co_return EnvironmentMap {}; });
    return cache;
}
} // namespace

QCoro::Task<EnvironmentMap> ShellEnvironment::load()
{
    co_return co_await sharedCache().get();
}

QCoro::Task<QProcessEnvironment> ShellEnvironment::forChild()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const EnvironmentMap extra = co_await load();
    // insert overwrites, so an extra variable replaces a system one of the same name.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        environment.insert(it.key(), it.value());
    co_return environment;
}

QCoro::Task<QString> ShellEnvironment::resolveExecutable(QString name)
{
    // A name that already looks like a path is started as given, without waiting for the
    // environment.
    if (platform::isPathLike(name))
        co_return name;
    const EnvironmentMap extra = co_await load();
    co_return platform::resolveExecutable(
        platform::nativePathStyle(), name, extra, platform::processEnvironment(), platform::nativeProbe());
}

std::optional<QString> ShellEnvironment::findOnPath(const QString &name, const QString &searchPath)
{
    return platform::findOnPath(platform::nativePathStyle(), name, searchPath, platform::nativeProbe());
}

QStringList ShellEnvironment::windowsExtraDirs(const EnvironmentMap &environment)
{
    return platform::extraSearchDirs(platform::PathStyle::windows, environment);
}

QCoro::Task<bool> ShellEnvironment::isSet(QString name)
{
    const EnvironmentMap extra = co_await load();
    const auto it = extra.constFind(name);
    // The extra environment wins: an extra value of only spaces counts as unset even when the
    // application's own variable has a value.
    const QString value = it != extra.cend() ? it.value() : qEnvironmentVariable(name.toLocal8Bit().constData());
    co_return !value.trimmed().isEmpty();
}

} // namespace varnel
