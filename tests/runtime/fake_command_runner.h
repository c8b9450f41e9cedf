#pragma once
// A command runner for tests: answers each command line with a scripted outcome and remembers
// what it was asked to run.

#include "runtime/command_runner.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

namespace testing_support {

// What the fake runner does for one program.
struct Outcome {
    enum Kind { finishes, cannotStart, timesOut, badOutput } kind = finishes;
    int exitCode = 0;
    const char *out = "";
    const char *err = "";
};

struct Call {
    QString executable;
    QStringList arguments;
    std::chrono::milliseconds timeout;
};

// A command runner that answers by command line (a command it does not know cannot start) and
// remembers what it was asked to run.
struct FakeRunner {
    QHash<QString, Outcome> outcomes;
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();

    varnel::CommandRunner runner() const
    {
        return [outcomes = outcomes, calls = calls](QString executable, QStringList arguments,
                   std::chrono::milliseconds timeout) -> QCoro::Task<varnel::CommandResult> {
            calls->push_back({executable, arguments, timeout});
            const Outcome outcome
                = outcomes.value((QStringList {executable} + arguments).join(u' '), Outcome {Outcome::cannotStart});
            switch (outcome.kind) {
            case Outcome::cannotStart:
                throw varnel::CommandStartError(executable, QStringLiteral("No such file or directory"));
            case Outcome::timesOut:
                throw varnel::CommandTimeout((QStringList {executable} + arguments).join(u' '));
            case Outcome::badOutput:
                throw varnel::CommandOutputError(executable, QStringLiteral("output"));
            case Outcome::finishes:
                break;
            }
            co_return varnel::CommandResult {
                outcome.exitCode, QString::fromUtf8(outcome.out), QString::fromUtf8(outcome.err)};
        };
    }
};

} // namespace testing_support
