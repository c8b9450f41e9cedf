// varnel-supervisor: holds one child process of Varnel (an agent, a status check) and everything it
// starts, so that none of it outlives its run or the application, however either ends. Linux only;
// it uses nothing but the C library.
//
// usage: varnel-supervisor APP-PID LIFE-FD REPORT-FD PROGRAM [ARGUMENT...]
//        varnel-supervisor APP-PID LIFE-FD REPORT-FD --ordered ORDER-FD
//
// It runs as two processes, so that killing the one the application knows cannot lose the tree:
// - The relay is the application's child. It dies with the application (parent-death SIGKILL), passes
//   a stop (SIGTERM, SIGINT, SIGHUP, SIGQUIT) on to the keeper, and exits the way the keeper did.
// - The keeper is a child subreaper: every orphan of the tree is given to it, never to init. It starts
//   PROGRAM in a session of its own, with the streams, environment, folder and signal mask it was given.
//   It ends the tree when PROGRAM exits, when a stop comes, when the relay dies (parent-death SIGHUP)
//   and when LIFE-FD, the read end of a pipe whose write end only the application holds, reaches its
//   end (the application is gone, whichever of its threads started us). Ending the tree: SIGKILL to
//   PROGRAM's group, then to each of its own children, again as the orphans of the killed ones come to
//   it, reaping until no child is left; then it exits as PROGRAM did (the same code or the same signal).
// REPORT-FD: the keeper writes one line once the start is decided: "started <pid>\n" when PROGRAM
// runs, "exec <errno>\n" when it could not be started, "supervise <errno>\n" when the keeper cannot
// hold a tree. (A line, not the pipe's end of file: any child the application forks meanwhile holds a
// copy of the write end for a moment.) When PROGRAM then ends by itself, a second line, "exited
// <status>\n" with its wait status, comes as soon as it has been reaped, before the rest of the tree
// is ended: the application need not wait for that to know how PROGRAM ended.
// --ordered: the supervisor is started ahead of its program, so that starting the program later
// costs the application no more than a start of its own would. ORDER-FD is the read end of a stream
// that brings the program once it is known: its working folder, the number of its arguments and
// the arguments (the program first), the number of its environment's variables and the variables,
// each ended by a NUL byte; the stream's end ends the order. PROGRAM starts in that folder with
// that environment, found on that environment's PATH. A stream that ends with no whole order, a
// stop, or the application's end before it, end the supervisor with nothing started.

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The signals both processes take in through their own waits rather than by handlers.
sigset_t watchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    const int signals[] = {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    for (const int signal : signals)
        sigaddset(&set, signal);
    return set;
}

bool isStop(int signal)
{
    return signal == SIGTERM || signal == SIGINT || signal == SIGHUP || signal == SIGQUIT;
}

void writeAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void tell(int fd, const char *word, long value)
{
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %ld\n", word, value);
    if (length > 0)
        writeAll(fd, line, static_cast<size_t>(length));
}

// Keeps the standard streams' numbers taken, so that nothing opened later lands on them, without
// holding the application's pipes open.
void releaseStandardStreams()
{
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd) {
        if (null >= 0)
            ::dup2(null, fd);
        else
            ::close(fd);
    }
    if (null > 2)
        ::close(null);
}

// Ends this process the way the status says its child ended.
[[noreturn]] void exitLike(int status)
{
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // The same signal, without a core file of our own.
        const rlimit noCore {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::kill(::getpid(), signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// The children of this process, single-threaded as it is; falls back on the parent field of every
// process's stat where the kernel keeps no list of children. Answers how many it put in pids.
size_t listChildren(pid_t *pids, size_t capacity)
{
    const pid_t self = ::getpid();
    size_t count = 0;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/children", static_cast<int>(self));
    if (FILE *list = std::fopen(path, "re")) {
        long pid = 0;
        while (count < capacity && std::fscanf(list, "%ld", &pid) == 1)
            pids[count++] = static_cast<pid_t>(pid);
        std::fclose(list);
        return count;
    }
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return 0;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || count >= capacity)
            continue;
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        FILE *stat = std::fopen(path, "re");
        if (!stat)
            continue;
        char line[1024];
        const size_t length = std::fread(line, 1, sizeof line - 1, stat);
        std::fclose(stat);
        line[length] = '\0';
        // The command name may hold anything; the state and the parent follow its last ")".
        const char *close = std::strrchr(line, ')');
        char state = 0;
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            pids[count++] = static_cast<pid_t>(pid);
    }
    ::closedir(proc);
    return count;
}

struct Keeper {
    int signals = -1;
    pid_t agent = 0;
    bool agentReaped = false;
    int agentStatus = 0;

    // Collects every child that has ended; answers false once no child is left at all.
    bool reap()
    {
        for (;;) {
            int status = 0;
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid == 0)
                return true;
            if (pid < 0)
                return errno == EINTR ? true : false;
            if (pid == agent) {
                agentReaped = true;
                agentStatus = status;
            }
        }
    }

    // Waits up to the time for a signal; answers it, or 0.
    int nextSignal(int timeoutMs) const
    {
        pollfd wait {signals, POLLIN, 0};
        if (::poll(&wait, 1, timeoutMs) <= 0)
            return 0;
        signalfd_siginfo info {};
        if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
            return 0;
        return static_cast<int>(info.ssi_signo);
    }

    // Kills the whole tree, top down: a killed process's children come to us and are killed in
    // the next round, so whatever forks meanwhile is caught by the round after. Every process of
    // the tree that is not in PROGRAM's group has an ancestor among our own children, so those are
    // all there is to search, and only while any is left.
    void endTree()
    {
        if (!agentReaped)
            ::kill(agent, SIGKILL);
        ::kill(-agent, SIGKILL);
        pid_t children[4096];
        for (;;) {
            if (!reap())
                return;
            const size_t count = listChildren(children, sizeof children / sizeof children[0]);
            for (size_t i = 0; i < count; ++i)
                ::kill(children[i], SIGKILL);
            if (!reap())
                return;
            // Some are still dying: their end comes as SIGCHLD. The bound only lets a stray that
            // arrived unannounced be found by the next round.
            (void)nextSignal(50);
        }
    }

    [[noreturn]] void run(int life, int reportFd)
    {
        pollfd waits[2] {{signals, POLLIN, 0}, {life, POLLIN, 0}};
        for (;;) {
            if (::poll(waits, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (waits[1].revents != 0)
                break; // the application is gone
            if (waits[0].revents == 0)
                continue;
            const int signal = nextSignal(0);
            if (isStop(signal))
                break;
            if (signal == SIGCHLD) {
                (void)reap();
                if (agentReaped) {
                    tell(reportFd, "exited", agentStatus);
                    break;
                }
            }
        }
        ::close(reportFd);
        endTree();
        // The agent is among the children reaped above, so its status is known here.
        exitLike(agentStatus);
    }
};

// What PROGRAM is started as: its arguments, the program first; its environment; and the folder it
// starts in (none: ours).
struct Program {
    char **arguments = nullptr;
    char **environment = nullptr;
    const char *folder = nullptr;
};

// Reads the program of an --ordered start (see the usage above); false when none comes.
bool readOrder(int orderFd, int life, int signals, Program &program)
{
    size_t size = 0;
    size_t capacity = 4096;
    char *bytes = static_cast<char *>(std::malloc(capacity));
    if (!bytes)
        return false;
    for (;;) {
        pollfd waits[3] {{orderFd, POLLIN, 0}, {life, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (waits[1].revents != 0)
            return false; // the application is gone
        if (waits[2].revents != 0) {
            signalfd_siginfo info {};
            if (::read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)
                && isStop(static_cast<int>(info.ssi_signo)))
                return false;
        }
        if (waits[0].revents == 0)
            continue;
        if (size == capacity) {
            char *grown = static_cast<char *>(std::realloc(bytes, capacity * 2));
            if (!grown)
                return false;
            bytes = grown;
            capacity *= 2;
        }
        const ssize_t length = ::read(orderFd, bytes + size, capacity - size);
        if (length < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (length < 0)
            return false;
        if (length == 0)
            break;
        size += static_cast<size_t>(length);
    }
    ::close(orderFd);
    // The NUL-ended words, in order; a last word without its NUL makes the order incomplete.
    size_t words = 0;
    for (size_t i = 0; i < size; ++i)
        words += bytes[i] == '\0' ? 1 : 0;
    if (words < 3 || bytes[size - 1] != '\0')
        return false;
    char **word = static_cast<char **>(std::malloc(words * sizeof(char *)));
    if (!word)
        return false;
    for (size_t i = 0, at = 0; i < words; ++i) {
        word[i] = bytes + at;
        at += std::strlen(bytes + at) + 1;
    }
    const auto count = [&](size_t index, size_t &value) {
        char *end = nullptr;
        const unsigned long long number = std::strtoull(word[index], &end, 10);
        if (*word[index] == '\0' || *end != '\0' || number > SIZE_MAX / 2)
            return false;
        value = static_cast<size_t>(number);
        return true;
    };
    size_t arguments = 0;
    size_t variables = 0;
    if (!count(1, arguments) || arguments == 0 || 2 + arguments >= words || !count(2 + arguments, variables)
        || 3 + arguments + variables != words)
        return false;
    // Each list gets its own ending null: the words after an argument list are its count of
    // variables, so the lists are copied out.
    program.arguments = static_cast<char **>(std::malloc((arguments + 1) * sizeof(char *)));
    program.environment = static_cast<char **>(std::malloc((variables + 1) * sizeof(char *)));
    if (!program.arguments || !program.environment)
        return false;
    for (size_t i = 0; i < arguments; ++i)
        program.arguments[i] = word[2 + i];
    program.arguments[arguments] = nullptr;
    for (size_t i = 0; i < variables; ++i)
        program.environment[i] = word[3 + arguments + i];
    program.environment[variables] = nullptr;
    program.folder = word[0];
    return true;
}

// Runs in the child of a vfork: it shares our memory until it execs, so it only makes system calls
// on its own behalf and writes nothing of ours.
[[noreturn]] void startAgent(const Program &program, int failure, int life, int signals, const sigset_t &original)
{
    const pid_t keeper = ::getppid();
    ::setsid();
    // Should the keeper itself be killed outright, the agent at least goes with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != keeper)
        ::_exit(127);
    ::close(signals);
    ::close(life);
    ::sigprocmask(SIG_SETMASK, &original, nullptr);
    if (program.folder && *program.folder && ::chdir(program.folder) != 0) {
        const int error = errno;
        writeAll(failure, reinterpret_cast<const char *>(&error), sizeof error);
        ::_exit(127);
    }
    ::execvpe(program.arguments[0], program.arguments, program.environment);
    const int error = errno;
    writeAll(failure, reinterpret_cast<const char *>(&error), sizeof error);
    ::_exit(127);
}

// Starts the agent; answers 0 once it runs, or why it could not start. A pipe of its own tells:
// its copy in the agent closes when the agent's program starts, or carries the failure. A vfork:
// we wait until the agent has exec'd (or failed) anyway, and the agent is up without first
// copying our pages or waiting for a processor of its own.
int launch(Keeper &keeper, const Program &program, int life, const sigset_t &original)
{
    int failure[2];
    if (::pipe2(failure, O_CLOEXEC) != 0)
        return errno;
    keeper.agent = ::vfork();
    if (keeper.agent < 0) {
        const int error = errno;
        ::close(failure[0]);
        ::close(failure[1]);
        return error;
    }
    if (keeper.agent == 0) {
        ::close(failure[0]);
        startAgent(program, failure[1], life, keeper.signals, original);
    }
    ::close(failure[1]);
    int error = 0;
    ssize_t length = 0;
    do {
        length = ::read(failure[0], &error, sizeof error);
    } while (length < 0 && errno == EINTR);
    ::close(failure[0]);
    return length == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// orderFd: the program comes from it (an --ordered start); -1: it is command. relay: the relay's
// process id, taken before the fork: read here, it would already be the new parent's if the relay
// died first, and the keeper would wait for an order that never comes.
[[noreturn]] void keep(char **command, int orderFd, int reportFd, int life, const sigset_t &original, pid_t relay)
{
    Keeper keeper;
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        tell(reportFd, "supervise", errno);
        ::_exit(127);
    }
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (::getppid() != relay)
        ::_exit(127);
    const sigset_t watched = watchedSignals();
    keeper.signals = ::signalfd(-1, &watched, SFD_CLOEXEC);
    if (keeper.signals < 0) {
        tell(reportFd, "supervise", errno);
        ::_exit(127);
    }
    Program program {command, environ, nullptr};
    if (orderFd >= 0) {
        if (!readOrder(orderFd, life, keeper.signals, program))
            ::_exit(127);
        // execvpe looks the program up on the caller's own PATH, not on the one it is given: the
        // keeper's environment becomes the program's before the agent is started (here, not in the
        // vfork child, which shares our memory).
        environ = program.environment;
    }
    const int error = launch(keeper, program, life, original);
    if (error != 0 && keeper.agent <= 0) {
        tell(reportFd, "exec", error);
        ::_exit(127);
    }
    // From here on a report to an application that is gone fails instead of ending us before the
    // tree; the agent took the disposition it was given with it.
    std::signal(SIGPIPE, SIG_IGN);
    if (error != 0)
        tell(reportFd, "exec", error);
    else
        tell(reportFd, "started", keeper.agent);
    releaseStandardStreams();
    keeper.run(life, reportFd);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5)
        return 127;
    const long app = std::strtol(argv[1], nullptr, 10);
    const int life = static_cast<int>(std::strtol(argv[2], nullptr, 10));
    const int reportFd = static_cast<int>(std::strtol(argv[3], nullptr, 10));
    const bool ordered = std::strcmp(argv[4], "--ordered") == 0;
    if (ordered && argc != 6)
        return 127;
    const int orderFd = ordered ? static_cast<int>(std::strtol(argv[5], nullptr, 10)) : -1;
    // None of them goes to the agent.
    ::fcntl(life, F_SETFD, FD_CLOEXEC);
    ::fcntl(reportFd, F_SETFD, FD_CLOEXEC);
    if (ordered)
        ::fcntl(orderFd, F_SETFD, FD_CLOEXEC);

    sigset_t original;
    const sigset_t watched = watchedSignals();
    ::sigprocmask(SIG_BLOCK, &watched, &original);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The application may have gone before the line above: then nothing is started.
    if (::getppid() != static_cast<pid_t>(app))
        return 127;

    const pid_t relay = ::getpid();
    const pid_t keeper = ::fork();
    if (keeper < 0) {
        tell(reportFd, "supervise", errno);
        return 127;
    }
    if (keeper == 0)
        keep(argv + 4, orderFd, reportFd, life, original, relay);
    ::close(reportFd);
    ::close(life);
    if (ordered)
        ::close(orderFd);
    releaseStandardStreams();

    for (;;) {
        siginfo_t info {};
        if (::sigwaitinfo(&watched, &info) < 0)
            continue;
        if (isStop(info.si_signo)) {
            ::kill(keeper, SIGTERM);
            continue;
        }
        int status = 0;
        const pid_t pid = ::waitpid(keeper, &status, WNOHANG);
        if (pid == keeper)
            exitLike(status);
        if (pid < 0 && errno == ECHILD)
            return 127;
    }
}
