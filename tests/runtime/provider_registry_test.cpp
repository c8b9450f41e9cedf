#include "runtime/provider_registry.h"

#include "harness/qt_printers.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Builds a shared, immutable config whose id and name are both the given id. The detect command
// defaults to empty, so such an agent adds no executable.
ProviderConfigPtr agent(const char *id, int priority, QStringList detect = {})
{
    return std::make_shared<const ProviderConfig>(ProviderConfig {.id = QString::fromUtf8(id),
        .name = QString::fromUtf8(id),
        .detectCommand = std::move(detect),
        .priority = priority});
}

// Keeps the order of the given list, so order checks compare plain strings.
QStringList idsOf(const QList<ProviderConfigPtr> &configs)
{
    QStringList ids;
    for (const ProviderConfigPtr &config : configs)
        ids.append(config->id);
    return ids;
}

} // namespace

TEST(ProviderRegistry, SortsByPriorityKeepingTheGivenOrderOfEqualOnes)
{
    // Three agents share priority 3 and one is negative. After sorting, z must come first and c1,
    // c2, c3 must keep their given order.
    const QList<ProviderConfigPtr> given {
        agent("c1", 3), agent("a", 1), agent("c2", 3), agent("b", 2), agent("z", -1), agent("c3", 3)};
    const ProviderRegistry registry(given);
    EXPECT_EQ(idsOf(registry.configs()), (QStringList {"z", "a", "b", "c1", "c2", "c3"}));
    // Sorting works on its own list and leaves the caller's untouched.
    EXPECT_EQ(idsOf(given), (QStringList {"c1", "a", "c2", "b", "z", "c3"}));
    // The very objects given, not copies.
    EXPECT_EQ(registry.configs().at(3), given.at(0));
}

TEST(ProviderRegistry, ByIdGivesTheFirstInOrder)
{
    const ProviderConfigPtr later = agent("twin", 5);
    const ProviderConfigPtr sooner = agent("twin", 2);
    // The twin with priority 5 is passed first. Sorting puts the one with priority 2 ahead of it,
    // so byId must return that one.
    const ProviderRegistry registry({later, agent("other", 1), sooner});
    EXPECT_EQ(registry.byId(QStringLiteral("twin")), sooner);
    EXPECT_EQ(registry.byId(QStringLiteral("missing")), nullptr);
    // Ids match case-sensitively.
    EXPECT_EQ(registry.byId(QStringLiteral("Twin")), nullptr);
}

TEST(ProviderRegistry, BuiltInIsClaudeCodexGemini)
{
    const ProviderRegistry registry = ProviderRegistry::builtIn();
    EXPECT_EQ(idsOf(registry.configs()), (QStringList {"claude", "codex", "gemini"}));
    EXPECT_EQ(registry.knownExecutables(), (QSet<QString> {"claude", "codex", "gemini"}));
}

TEST(ProviderRegistry, KnownExecutablesAreTheDetectProgramsOfEveryAgent)
{
    // Only the first word of a detect command counts, kept as written, path and all.
    QList<ProviderConfigPtr> configs {agent("aider", 4, {"aider", "--version"}), agent("nothing", 5),
        agent("wrapped", 6, {"C:\\tools\\goose.exe", "-V"})};
    // The disabled copy of aider with another detect command still adds its executable.
    configs.append(std::make_shared<const ProviderConfig>(
        configs.first()->copyWith({.detectCommand = QStringList {"off-agent"}, .enabled = false})));
    const ProviderRegistry registry(configs);
    EXPECT_EQ(registry.knownExecutables(), (QSet<QString> {"aider", "C:\\tools\\goose.exe", "off-agent"}));
}
