/*
 * Turns fixture scripts into runnable files and plays them once through a real adapter. scriptText
 * reads a fixture from TEST_FIXTURES_DIR and fills its @NAME@ placeholders, writeScript hands that
 * text to writeSteps to land in the test's folder, and fakeAgentConfig points a ProviderConfig at
 * FAKE_AGENT_PATH with that file. runOnce sends one prompt through the adapter built from the
 * config and gathers every event until the stream ends or the timeout passes. joinedText then
 * reads the text back from those events. File problems are reported through ADD_FAILURE rather
 * than assertions, so each helper still returns a value and the test goes on.
 */
#include "agent_scripts.h"

#include "harness/async_helpers.h"
#include "runtime/process_cli_adapter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace integration_testing {

using namespace varnel;

QString scriptText(const QString &fixture, const ScriptValues &values)
{
    QFile file(QStringLiteral(TEST_FIXTURES_DIR "/agents/") + fixture);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no agent script " << fixture.toStdString();
        return {};
    }
    QString text = QString::fromUtf8(file.readAll());
    // Each @KEY@ is replaced everywhere in the text, taking keys in the map's order.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
    // Only upper-case letters and underscores count as a placeholder name, and only the first one
    // left over is reported.
    static const QRegularExpression placeholder(QStringLiteral("@[A-Z_]+@"));
    const auto left = placeholder.match(text);
    if (left.hasMatch())
        ADD_FAILURE() << fixture.toStdString() << " still holds " << left.captured().toStdString();
    return text;
}

QString writeSteps(const QString &folder, const QString &target, const QString &steps)
{
    const QString path = QDir(folder).filePath(target);
    QFile file(path);
    // QFile::write answers -1 on failure. The path is returned either way, so the run that uses it
    // fails visibly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(steps.toUtf8()) < 0)
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QString writeScript(const QString &folder, const QString &target, const QString &fixture, const ScriptValues &values)
{
    return writeSteps(folder, target, scriptText(fixture, values));
}

ProviderConfig fakeAgentConfig(const QString &id, OutputFormat format, const QString &scriptPath)
{
    ProviderConfig config;
    config.id = id;
    config.name = id;
    config.outputFormat = format;
    config.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), scriptPath};
    // PlainLimit's expected message contains quota exceeded, one of these patterns.
    config.limitPatterns = {QStringLiteral("usage limit"), QStringLiteral("quota exceeded")};
    return config;
}

std::optional<std::vector<AdapterEvent>> runOnce(
    const ProviderConfig &config, const QString &prompt, const QString &folder, std::chrono::milliseconds timeout)
{
    const std::unique_ptr<CliAdapter> adapter = createAdapter(std::make_shared<const ProviderConfig>(config));
    const EventStreamPtr stream = adapter->send(prompt, PermissionMode::ask, {}, folder);
    // Shared pointers keep the vector and the flag alive for the listeners, even if the stream
    // calls them after this function returns.
    auto events = std::make_shared<std::vector<AdapterEvent>>();
    auto ended = std::make_shared<bool>(false);
    auto subscription = stream->listen(
        [events](AdapterEvent event) { events->push_back(std::move(event)); }, [ended] { *ended = true; });
    // On timeout the run is cancelled and awaited so no agent process outlives the test. Returning
    // nullopt tells the caller the run never ended.
    if (!testing_support::spinUntil([ended] { return *ended; }, timeout)) {
        testing_support::runTask(adapter->cancel());
        return std::nullopt;
    }
    return *events;
}

QString joinedText(const std::vector<AdapterEvent> &events)
{
    QString text;
    for (const AdapterEvent &event : events) {
        if (const auto *chunk = std::get_if<TextChunkEvent>(&event))
            text += chunk->text;
    }
    return text;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace integration_testing
