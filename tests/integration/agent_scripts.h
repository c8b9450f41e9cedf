#pragma once
// The agent scripts of tests/fixtures/agents made concrete for one test: every @NAME@ replaced
// by a value, written to a folder the fake agent can read; and one run of an adapter recorded.

#include "models/provider_config.h"
#include "runtime/adapter_event.h"

#include <QMap>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace integration_testing {

using ScriptValues = QMap<QString, QString>;

// The fixture's text with every @NAME@ replaced by its value; a placeholder without a value
// fails the test (a script that says "@SESSION@" to the parser tests nothing).
[[nodiscard]] QString scriptText(const QString &fixture, const ScriptValues &values);
// The same written to folder/target; answers the path.
QString writeScript(const QString &folder, const QString &target, const QString &fixture, const ScriptValues &values);
// Steps given in the test itself, written as they are.
QString writeSteps(const QString &folder, const QString &target, const QString &steps);

// A configuration whose runs play the script through the fake agent.
[[nodiscard]] varnel::ProviderConfig fakeAgentConfig(
    const QString &id, varnel::OutputFormat format, const QString &scriptPath);

// Every event of one run of the configuration, in order; none when the run did not end in time.
[[nodiscard]] std::optional<std::vector<varnel::AdapterEvent>> runOnce(const varnel::ProviderConfig &config,
    const QString &prompt, const QString &folder, std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The text of every TextChunkEvent, joined.
[[nodiscard]] QString joinedText(const std::vector<varnel::AdapterEvent> &events);

// The file's bytes as UTF-8 text; empty when it cannot be read.
[[nodiscard]] QString readText(const QString &path);

} // namespace integration_testing
