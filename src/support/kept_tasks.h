#pragma once
// Tasks that must end before the run does: a status check under way, a settings write, a clean-up
// of restore points. Each is started like a spawned one and run to its end, an exception it throws
// printed as spawn prints it; whoever ends the run waits for the set to empty, without polling.
// Copies share one set. Used on the UI thread only.

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace varnel {

class KeptTasks
{
public:
    KeptTasks();

    // Runs the task to its end in the background, counted until it has ended.
    void keep(QCoro::Task<> task) const;

    // How many kept tasks have not ended yet.
    [[nodiscard]] int running() const;

    // No limit: finish waits for as long as a kept task runs.
    static constexpr std::chrono::milliseconds noLimit {-1};

    // Resumes as soon as no kept task runs, counting the ones kept while it waits, or once the
    // limit has passed with some still running; answers whether they all ended.
    [[nodiscard]] QCoro::Task<bool> finish(std::chrono::milliseconds limit) const;

    class Count;

private:
    std::shared_ptr<Count> m_count;
};

} // namespace varnel
