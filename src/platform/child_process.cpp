#include "platform/child_process.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <QProcessEnvironment>
#else
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace varnel::platform {

namespace {

// Resumes its coroutine once verdict() gives an answer after one of the process's signals, when the
// process object is destroyed (verdict gets nullptr), or with false when the bound passes. The
// resume is posted, so the signal that settled the wait has finished before the coroutine goes on.
class ProcessWaitState
{
public:
    using Verdict = std::function<std::optional<bool>(QProcess *)>;

    ProcessWaitState(QProcess *process, Verdict verdict, std::chrono::milliseconds bound)
        : m_process(process)
        , m_verdict(std::move(verdict))
        , m_bound(bound)
    { }

    ~ProcessWaitState() { disconnectAll(); }

    bool ready()
    {
        if (auto answer = m_verdict(m_process.data())) {
            m_result = *answer;
            return true;
        }
        return false;
    }

    void suspend(std::coroutine_handle<> waiting)
    {
        m_waiting = waiting;
        QProcess *process = m_process.data();
        auto check = [this] {
            if (auto answer = m_verdict(m_process.data()))
                settle(*answer);
        };
        m_connections.push_back(QObject::connect(process, &QProcess::started, &m_context, check));
        m_connections.push_back(QObject::connect(process, &QProcess::stateChanged, &m_context, check));
        m_connections.push_back(QObject::connect(process, &QProcess::errorOccurred, &m_context, check));
        m_connections.push_back(QObject::connect(process, &QProcess::finished, &m_context, check));
        m_connections.push_back(QObject::connect(
            process, &QObject::destroyed, &m_context, [this] { settle(m_verdict(nullptr).value_or(false)); }));
        m_timer.setSingleShot(true);
        m_connections.push_back(QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] { settle(false); }));
        m_timer.start(m_bound);
    }

    [[nodiscard]] bool result() const { return m_result; }

private:
    void settle(bool result)
    {
        if (m_settled)
            return;
        m_settled = true;
        m_result = result;
        m_timer.stop();
        disconnectAll();
        QTimer::singleShot(0, [waiting = m_waiting] { waiting.resume(); });
    }

    void disconnectAll()
    {
        for (const auto &connection : m_connections)
            QObject::disconnect(connection);
        m_connections.clear();
    }

    QPointer<QProcess> m_process;
    Verdict m_verdict;
    std::chrono::milliseconds m_bound;
    QObject m_context;
    QTimer m_timer;
    std::vector<QMetaObject::Connection> m_connections;
    std::coroutine_handle<> m_waiting;
    bool m_settled = false;
    bool m_result = false;
};

// The awaitable over the state above; the state stays put while signals point at it.
struct ProcessWait {
    std::shared_ptr<ProcessWaitState> state;

    bool await_ready() { return state->ready(); }
    void await_suspend(std::coroutine_handle<> waiting) { state->suspend(waiting); }
    bool await_resume() { return state->result(); }
};

ProcessWait makeWait(QProcess *process, ProcessWaitState::Verdict verdict, std::chrono::milliseconds bound)
{
    return ProcessWait {std::make_shared<ProcessWaitState>(process, std::move(verdict), bound)};
}

std::chrono::milliseconds remainingOf(const QDeadlineTimer &deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

// One argument for the command interpreter, following its own parsing rules rather than those of
// the C runtime: anything but a small set of plain characters is quoted, a double quote is doubled,
// and each "%" is broken up by an empty substring of %cd% so that no %name% is ever expanded.
QString windowsShellWord(const QString &word)
{
    static const QString plain = QStringLiteral("#$*+-./:?@\\_");
    bool quote = word.isEmpty() || word.endsWith(QLatin1Char('\\'));
    for (const QChar c : word) {
        const char16_t u = c.unicode();
        const bool asciiPlain
            = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || plain.contains(c);
        if ((u < 0x80 && !asciiPlain) || c.category() == QChar::Other_Control)
            quote = true;
    }
    QString out;
    if (quote)
        out += QLatin1Char('"');
    int backslashes = 0;
    for (const QChar c : word) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
        } else {
            if (c == QLatin1Char('"')) {
                // The C runtime of the script's programs reads 2n backslashes before a quote as n.
                out += QString(backslashes, QLatin1Char('\\'));
                out += QLatin1Char('"');
            } else if (c == QLatin1Char('%')) {
                out += QStringLiteral("%%cd:~,");
            }
            backslashes = 0;
        }
        out += c;
    }
    if (quote) {
        out += QString(backslashes, QLatin1Char('\\'));
        out += QLatin1Char('"');
    }
    return out;
}

} // namespace

bool isWindowsScript(const QString &program)
{
    const QString lower = program.toLower();
    return lower.endsWith(QStringLiteral(".cmd")) || lower.endsWith(QStringLiteral(".bat"));
}

std::optional<QString> windowsShellArguments(const QString &script, const QStringList &arguments)
{
    if (script.contains(QLatin1Char('"')) || script.contains(QChar(0)))
        return std::nullopt;
    // /d: no AutoRun commands from the registry; /e:ON /v:OFF: fixed extensions, no "!" expansion;
    // /s /c: everything between the first and the last quote is the command, taken as it stands.
    QString line = QStringLiteral("/d /e:ON /v:OFF /s /c \"\"") + script + QLatin1Char('"');
    for (const QString &argument : arguments) {
        if (argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r')) || argument.contains(QChar(0)))
            return std::nullopt;
        line += QLatin1Char(' ') + windowsShellWord(argument);
    }
    line += QLatin1Char('"');
    return line;
}

QStringList taskkillArguments(qint64 pid)
{
    return {QStringLiteral("/PID"), QString::number(pid), QStringLiteral("/T"), QStringLiteral("/F")};
}

std::optional<QString> prepareChild(
    QProcess &process, const QString &program, const QStringList &arguments, bool throughWindowsShell)
{
#ifdef _WIN32
    if (throughWindowsShell) {
        const auto native = windowsShellArguments(program, arguments);
        if (!native)
            return QStringLiteral("its arguments cannot be passed safely through cmd.exe "
                                  "(a line break in an argument, or a quote in the script's path)");
        const QString comSpec = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ComSpec"));
        process.setProgram(comSpec.isEmpty() ? QStringLiteral("cmd.exe") : comSpec);
        process.setArguments({});
        process.setNativeArguments(*native);
        return std::nullopt;
    }
    process.setProgram(program);
    process.setArguments(arguments);
#else
    Q_UNUSED(throughWindowsShell)
    process.setProgram(program);
    process.setArguments(arguments);
    // A new session makes the child the leader of a new process group, so killTree reaches
    // everything it starts (an agent's tools, a shell's commands) with one signal.
    process.setChildProcessModifier([] { ::setsid(); });
#endif
    return std::nullopt;
}

QCoro::Task<bool> waitForStarted(QProcess *process, std::chrono::milliseconds bound)
{
    co_return co_await makeWait(
        process,
        [](QProcess *p) -> std::optional<bool> {
            if (!p)
                return false;
            switch (p->state()) {
            case QProcess::Running:
                return true;
            case QProcess::NotRunning:
                return false;
            case QProcess::Starting:
                break;
            }
            return std::nullopt;
        },
        bound);
}

QCoro::Task<bool> waitForExit(QProcess *process, std::chrono::milliseconds bound)
{
    co_return co_await makeWait(
        process,
        [](QProcess *p) -> std::optional<bool> {
            if (!p || p->state() == QProcess::NotRunning)
                return true;
            return std::nullopt;
        },
        bound);
}

QCoro::Task<> killTree(QProcess *process)
{
    const QDeadlineTimer deadline(killBound);
    QPointer<QProcess> guard(process);
    if (!guard || guard->state() == QProcess::NotRunning)
        co_return;
    // Starting: wait for the id, so the kill does not miss a child that is just coming up.
    if (guard->state() == QProcess::Starting)
        co_await waitForStarted(guard.data(), remainingOf(deadline));
    if (!guard || guard->state() == QProcess::NotRunning)
        co_return;
    const qint64 pid = guard->processId();
    if (pid <= 0)
        co_return;
#ifdef _WIN32
    {
        QProcess taskkill;
        taskkill.setProgram(QStringLiteral("taskkill"));
        taskkill.setArguments(taskkillArguments(pid));
        taskkill.setStandardOutputFile(QProcess::nullDevice());
        taskkill.setStandardErrorFile(QProcess::nullDevice());
        taskkill.start();
        taskkill.closeWriteChannel();
        if (!co_await waitForExit(&taskkill, remainingOf(deadline)))
            taskkill.kill();
        // taskkill is gone or killed; its own exit is not worth waiting for beyond this point.
        if (taskkill.state() != QProcess::NotRunning)
            co_await waitForExit(&taskkill, std::min(remainingOf(deadline), std::chrono::milliseconds(500)));
    }
    if (guard && guard->state() != QProcess::NotRunning)
        guard->kill();
#else
    // The group first (the child leads it), then the child itself in case it left its group.
    ::kill(static_cast<pid_t>(-pid), SIGKILL);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
    if (guard)
        co_await waitForExit(guard.data(), remainingOf(deadline));
}

} // namespace varnel::platform
