#pragma once
// Read-only questions about a project folder's git state (is it a work tree, its short status, its
// uncommitted diff), and the middle cut that keeps long texts short.

#include "runtime/command_runner.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace varnel {

// The text put where truncateMiddle cut something out (17 characters).
inline const QString truncationMarker = QStringLiteral("\n… [truncated] …\n");

// The text cut to at most max characters: about seven tenths from its beginning, the marker, and
// the rest from its end. Never cuts between the two halves of a surrogate pair.
[[nodiscard]] QString truncateMiddle(const QString &text, int max);

// The folder's git state. A part that git could not give (a failed or timed-out read) is absent,
// which is not the same as empty: empty means clean.
struct GitSnapshot {
    std::optional<QString> status; // "status --short --branch", trailing white space removed
    std::optional<QString> diff; // the uncommitted diff, trailing white space removed, at most 12000 characters
};

// How every git command of the application is run: as a program (never through a command
// interpreter), in the C locale, without colour, without the file-system monitor hook and without
// optional index writes, so neither the user's nor a repository's settings change what we read or
// start other programs.
namespace git {

// An argument list from words, built in an ordinary function: braced lists inside co_await
// expressions trip the compiler.
inline QString word(const QString &text)
{
    return text;
}
inline QString word(const char *text)
{
    return QString::fromUtf8(text);
}
template<typename... Words>
QStringList words(const Words &...each)
{
    QStringList list;
    list.reserve(sizeof...(each));
    (list.append(word(each)), ...);
    return list;
}

// The program to start; absent when git cannot be found in a form that runs without a shell.
[[nodiscard]] std::optional<QString> program();

// "-C", the folder, the fixed settings, then the arguments.
[[nodiscard]] QStringList arguments(const QString &folder, const QStringList &arguments);

// The variables every git run gets, with the extra ones added.
[[nodiscard]] EnvironmentMap environment(const EnvironmentMap &extra = {});

// Whether git could find a work tree around the folder. False only where it certainly cannot:
// neither the folder nor any folder above it (symbolic links resolved, as git resolves them) holds
// a ".git", and the environment git gets names no repository or work tree of its own. Asking git
// costs a process start; a folder that is no repository is answered without one.
[[nodiscard]] bool mayBeInWorkTree(const QString &folder, const QProcessEnvironment &environment);

// The subcommand of an argument list: the first argument that is neither an option nor the value
// of a "-c" setting ("commit-tree" of "-c", "user.name=Nobra", "commit-tree", ...).
[[nodiscard]] QString subcommand(const QStringList &arguments);

// Removes what a git writing objects leaves behind when it is ended before its time: the
// temporary pack, index and object files ("tmp_pack_*", "tmp_idx_*", "tmp_obj_*", ...) that
// came into being in the objects folder, its pack folder or its fan-out folders since the moment
// given. git itself removes them only once they are about two weeks old, and one cut-off "add"
// of a large file leaves hundreds of megabytes. Answers how many it removed.
int removeTemporaryObjects(const QString &objectsDir, const QDateTime &since);

} // namespace git

class GitHelper
{
public:
    explicit GitHelper(CommandRunnerWithEnv runner = runCommandLeniently);

    // Absent when the folder is not a git work tree or git cannot be run.
    [[nodiscard]] QCoro::Task<std::optional<GitSnapshot>> snapshot(QString folder) const;

    static constexpr std::chrono::milliseconds timeout {10'000};
    static constexpr int maxDiff = 12000;

private:
    enum class Outcome { ok, failed, notRunnable, unavailable };
    struct Read {
        Outcome outcome;
        QString output;
    };
    [[nodiscard]] QCoro::Task<Read> _git(QString folder, QStringList arguments) const;

    CommandRunnerWithEnv m_runner;
};

} // namespace varnel
