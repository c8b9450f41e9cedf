#pragma once
// Test support for agent runs: the fake agent program driven by a script, every event of the run
// recorded, and the run's stream watched for its single close.

#include "runtime/output_parser.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace run_testing {

using namespace std::chrono_literals;

// Which parser the run uses.
enum class Format { plain, claude, codex };

// What one run saw.
struct Recording {
    std::vector<varnel::AdapterEvent> events;
    int closes = 0;

    [[nodiscard]] std::vector<std::string> described() const;
    // The text of every TextChunkEvent, joined.
    [[nodiscard]] QString text() const;
    [[nodiscard]] bool closed() const { return closes > 0; }
};

struct RunSetup {
    QString script; // the fake agent's steps
    Format format = Format::plain;
    QStringList limitPatterns {QStringLiteral("usage limit")};
    QString prompt = QStringLiteral("hello");
    // After "--script PATH"; without {prompt} among them the prompt goes to standard input.
    QStringList arguments {QStringLiteral("{prompt}")};
    std::chrono::milliseconds idleTimeout = 600s;
    std::optional<qsizetype> textLimit; // the adapter's own when absent
    QString executable; // the fake agent when empty
    QStringList runCommand; // used as it is when set
    bool emptyRunCommand = false;
};

// A run through the adapter: its recording fills as the event loop turns.
class AgentRun
{
public:
    virtual ~AgentRun() = default;
    [[nodiscard]] virtual const Recording &recording() const = 0;
    // Marks the run cancelled and waits until its process tree is gone.
    virtual void cancel() = 0;
    // Spins the event loop until the stream closed; false when it did not within the time.
    bool waitClosed(std::chrono::milliseconds timeout = 10s);
};

// A folder for scripts and pid files, deleted afterwards; also the runs' working folder.
class Workspace
{
public:
    Workspace();
    [[nodiscard]] QString path(const QString &name) const;
    [[nodiscard]] QString folder() const;
    // Writes the script to a new file and returns its path.
    QString writeScript(const QString &steps);
    // Starts a run through a new adapter for the setup; cancelled right after send when asked.
    std::unique_ptr<AgentRun> start(const RunSetup &setup, bool cancelFirst = false);
    // Starts a run and waits until its stream closed.
    Recording run(const RunSetup &setup);

private:
    QTemporaryDir m_dir;
    int m_scripts = 0;
};

// The fake agent's "outraw" form of the bytes (every byte escaped, so any byte survives).
QString rawStep(const QByteArray &bytes);

// Pauses in the scripts of fake agents that last until the adapter has read everything the agent
// wrote before them, so the output on either side of a pause reaches the adapter in reads of its
// own, however loaded the machine is.
class ReadPauses
{
public:
    explicit ReadPauses(Workspace &workspace)
        : m_workspace(workspace)
    { }
    // Steps for a script: the agent notes its pid and the pause, then waits to be let go.
    [[nodiscard]] QString pause();
    // Spins the event loop, letting go every pause whose output the adapter has read, until done()
    // holds; false when it did not within the time.
    bool releaseUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = 30s);

private:
    struct Pause {
        QString pidFile;
        QString reached;
        QString release;
        bool released = false;
    };
    Workspace &m_workspace;
    std::vector<Pause> m_pauses;
};

} // namespace run_testing
