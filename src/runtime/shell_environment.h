#pragma once
// The extra environment every child process gets, and the lookup of a bare program name on the
// search path (including the folders npm and user-level installers put agent CLIs in).

#include "platform/executable_search.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace varnel {

// A value computed on first use and kept: callers that arrive while the computation runs await
// that same computation. A computation that throws counts as an empty environment.
class ExtraEnvironmentCache
{
public:
    using Compute = std::function<QCoro::Task<EnvironmentMap>()>;

    explicit ExtraEnvironmentCache(Compute compute);

    [[nodiscard]] QCoro::Task<EnvironmentMap> get();

private:
    struct State {
        std::optional<EnvironmentMap> value;
        std::optional<QFuture<EnvironmentMap>> pending;
    };
    Compute m_compute;
    std::shared_ptr<State> m_state;
};

class ShellEnvironment
{
public:
    // The extra environment, computed once for the application's lifetime. Children inherit the
    // application's own environment unchanged, so it is empty; a login shell's variables would be
    // merged in here.
    [[nodiscard]] static QCoro::Task<EnvironmentMap> load();
    // The application's own environment with the extra variables laid over it: what a child gets.
    [[nodiscard]] static QCoro::Task<QProcessEnvironment> forChild();

    // The full path of the program to start for a name, or the name unchanged.
    [[nodiscard]] static QCoro::Task<QString> resolveExecutable(QString name);

    // The first file for the name in the folders of the search path, with this machine's rules.
    [[nodiscard]] static std::optional<QString> findOnPath(const QString &name, const QString &searchPath);

    // The Windows folders searched after the search path: %APPDATA%\npm and %USERPROFILE%\.local\bin.
    [[nodiscard]] static QStringList windowsExtraDirs(const EnvironmentMap &environment);

    // Whether the variable has a value that is not blank, in the extra or the application's environment.
    [[nodiscard]] static QCoro::Task<bool> isSet(QString name);
};

} // namespace varnel
