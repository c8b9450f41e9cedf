/*
 * Checks createAdapter. Each output format gets its own adapter class and parser class, all built
 * on ProcessCliAdapter, with a 600-second idle time-out and, at first, no child and no cancel
 * mark. The second test shows that a cancel before any run only sets the mark, and that the next
 * send clears it.
 */
#include "runtime/claude_adapter.h"
#include "runtime/claude_stream_parser.h"
#include "runtime/codex_adapter.h"
#include "runtime/codex_json_parser.h"
#include "runtime/generic_adapter.h"
#include "runtime/plain_text_parser.h"
#include "runtime/process_cli_adapter.h"

#include "harness/async_helpers.h"
#include "runtime/event_stream_helpers.h"

#include <gtest/gtest.h>

#include <QDir>

#include <typeinfo>

using namespace varnel;

namespace {
// A minimal configuration with no run command, which the cancel test relies on to end its run
// without a process.
ProviderConfigPtr configFor(OutputFormat format)
{
    return std::make_shared<const ProviderConfig>(
        ProviderConfig {.id = QStringLiteral("x"), .name = QStringLiteral("X"), .outputFormat = format});
}
} // namespace

TEST(CreateAdapter, PicksTheKindForTheOutputFormatAndStartsIdle)
{
    struct Case {
        OutputFormat format;
        const std::type_info *kind;
        const std::type_info *parser;
    };
    const std::vector<Case> cases {{OutputFormat::streamJson, &typeid(ClaudeAdapter), &typeid(ClaudeStreamParser)},
        {OutputFormat::codexJson, &typeid(CodexAdapter), &typeid(CodexJsonParser)},
        {OutputFormat::plain, &typeid(GenericAdapter), &typeid(PlainTextParser)}};
    for (const auto &[format, kind, parserKind] : cases) {
        const ProviderConfigPtr config = configFor(format);
        const std::unique_ptr<CliAdapter> adapter = createAdapter(config);
        ASSERT_TRUE(adapter);
        const CliAdapter &held = *adapter;
        EXPECT_EQ(typeid(held), *kind) << outputFormatWireValue(format).toStdString();
        // The very configuration object, so its owner can tell whether the adapter is still current.
        EXPECT_EQ(adapter->configPtr(), config);
        // Every format checked here must give a ProcessCliAdapter, since the cast result is
        // asserted non-null.
        const auto *process = dynamic_cast<const ProcessCliAdapter *>(adapter.get());
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(process->idleTimeout(), std::chrono::seconds(600));
        EXPECT_FALSE(process->isCancelled());
        EXPECT_EQ(process->latestChild(), nullptr);

        // A fresh parser of the format's kind for every run.
        const std::shared_ptr<OutputParser> parser = process->createParser();
        ASSERT_TRUE(parser);
        const OutputParser &made = *parser;
        EXPECT_EQ(typeid(made), *parserKind);
        // Pointers are compared, so a second call must build a new parser rather than hand back
        // the first.
        EXPECT_NE(process->createParser(), parser);
    }
}

TEST(CreateAdapter, CancelOnAFreshAdapterOnlySetsTheMarkAndTheNextSendClearsIt)
{
    const std::unique_ptr<CliAdapter> adapter = createAdapter(configFor(OutputFormat::plain));
    // The static cast rests on the first test, which shows that the plain format's adapter is a
    // ProcessCliAdapter.
    auto *process = static_cast<ProcessCliAdapter *>(adapter.get());
    testing_support::runTask(adapter->cancel(), std::chrono::seconds(2));
    EXPECT_TRUE(process->isCancelled());

    // No run command: the run ends at once, without a process.
    const EventStreamPtr stream = adapter->send(QStringLiteral("hi"), PermissionMode::ask, {}, QDir::tempPath());
    EXPECT_FALSE(process->isCancelled());
    EXPECT_TRUE(testing_support::collectEvents(stream).has_value());
}
