/*
 * Tests the functions behind the agent editor form. agentEditorFields turns a stored config, or
 * none with an optional found program name, into text fields. buildAgentConfig checks those fields
 * and turns them back into a ProviderConfig against a registry. splitModelNames and runCommandHelp
 * are tested as well. The checks run in a fixed order, the first one that fails gives the only
 * error, and the config is then empty. A built-in keeps its id, name, commands and priority
 * whatever the form holds. The helpers copy a built-in, make a custom config with every optional
 * field set, and build registries from the built-ins plus extra entries.
 */
#include "ui/agents/agent_editor_form.h"

#include "runtime/builtin_providers.h"
#include "runtime/limit_detector.h"

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;

namespace {

// Returns a copy of the built-in with that id, or a default-constructed config if no built-in has
// it.
ProviderConfig builtIn(const QString &id)
{
    for (const ProviderConfigPtr &config : builtInProviders()) {
        if (config->id == id)
            return *config;
    }
    return {};
}

// Every optional field is filled so that the edit and clearing tests can see each one shown or
// removed.
ProviderConfig customAgent()
{
    ProviderConfig config;
    config.id = QStringLiteral("aider");
    config.name = QStringLiteral("Aider");
    config.runCommand = {QStringLiteral("aider"), QStringLiteral("--message"), QStringLiteral("{prompt}")};
    config.detectCommand = {QStringLiteral("aider"), QStringLiteral("--version")};
    config.priority = 7;
    config.fallbackModels = {QStringLiteral("m2")};
    config.modelArgs = {QStringLiteral("--model"), QStringLiteral("{model}")};
    config.resetRegex = QStringLiteral("old ([0-9]+)");
    config.customExecutablePath = QStringLiteral("/opt/aider");
    config.defaultModel = QStringLiteral("m1");
    config.permissionFlags.set(PermissionMode::fullAuto, {QStringLiteral("--yes-always")});
    return config;
}

// The built-ins come first, followed by the extras in the order given.
QList<ProviderConfig> registryOf(std::initializer_list<ProviderConfig> extra)
{
    QList<ProviderConfig> registry;
    for (const ProviderConfigPtr &config : builtInProviders())
        registry.append(*config);
    for (const ProviderConfig &config : extra)
        registry.append(config);
    return registry;
}

// Starts from a new agent's defaults, such as the two default limit patterns, and sets only the
// name and the run command.
AgentEditorFields newFields(const QString &name, const QString &run)
{
    AgentEditorFields fields = agentEditorFields(nullptr);
    fields.name = name;
    fields.run = run;
    return fields;
}

const QString modelRule = QStringLiteral("Model names can only use letters, digits and . _ - : / @ [ ] (no spaces).");

} // namespace

TEST(AgentEditorForm, FieldsOfANewAFoundAndAnExistingAgent)
{
    const AgentEditorFields fresh = agentEditorFields(nullptr);
    EXPECT_EQ(fresh.name, "");
    EXPECT_EQ(fresh.run, "");
    EXPECT_EQ(fresh.patterns, "usage limit\nquota exceeded");
    EXPECT_TRUE(fresh.enabled);

    // For a found program, the run command is the bare program name, the version command adds
    // "--version" to it, and the path stays empty.
    const AgentEditorFields found = agentEditorFields(nullptr, QStringLiteral("aider"));
    EXPECT_EQ(found.name, "Aider");
    EXPECT_EQ(found.run, "aider");
    EXPECT_EQ(found.version, "aider --version");
    EXPECT_EQ(found.path, "");
    EXPECT_EQ(found.patterns, "usage limit\nquota exceeded");

    ProviderConfig existing = customAgent();
    existing.limitPatterns = {QStringLiteral("out of credit"), QStringLiteral("try later")};
    existing.fallbackModels = {QStringLiteral("a"), QStringLiteral("b c")};
    existing.enabled = false;
    // An existing configuration is shown as it is; a found program name does not change it.
    const AgentEditorFields edit = agentEditorFields(&existing, QStringLiteral("ignored"));
    EXPECT_EQ(edit.name, "Aider");
    EXPECT_EQ(edit.run, "aider --message {prompt}");
    EXPECT_EQ(edit.version, "aider --version");
    EXPECT_EQ(edit.path, "/opt/aider");
    EXPECT_EQ(edit.patterns, "out of credit\ntry later");
    EXPECT_EQ(edit.resetRegex, "old ([0-9]+)");
    EXPECT_EQ(edit.model, "m1");
    EXPECT_EQ(edit.modelArgs, "--model {model}");
    // Lists are joined with ", ". "b c" is shown as one entry, although splitModelNames would read
    // it back as two.
    EXPECT_EQ(edit.fallbackModels, "a, b c");
    // Four slots, one per permission mode. Only the third is filled here, and it is the fullAuto
    // slot, as the built-in test below also shows.
    EXPECT_EQ(edit.flags, (std::array<QString, 4> {"", "", "--yes-always", ""}));
    EXPECT_FALSE(edit.enabled);
}

TEST(AgentEditorForm, EachCheckStopsTheBuildWithItsMessage)
{
    struct Case {
        const char *label;
        std::function<void(AgentEditorFields &)> edit;
        bool builtInAgent;
        QString error;
    };
    // Cases with an empty error must build. A quoted empty word counts as a run command, "{model}"
    // may sit inside an argument, and a model name is trimmed before it is checked.
    const std::vector<Case> cases {
        {"name and run both empty: only the name",
            [](AgentEditorFields &f) {
                f.name = "  ";
                f.run = "";
            },
            false, "Give the agent a name."},
        {"run of spaces", [](AgentEditorFields &f) { f.run = "   "; }, false, "Enter the command that runs the agent."},
        {"run of two quotes is one empty word", [](AgentEditorFields &f) { f.run = "\"\""; }, false, ""},
        {"bad reset pattern", [](AgentEditorFields &f) { f.resetRegex = " resets at ([0-9]+ "; }, false,
            "The reset time pattern is not a valid regular expression."},
        {"bad reset pattern on a built-in", [](AgentEditorFields &f) { f.resetRegex = "(("; }, true,
            "The reset time pattern is not a valid regular expression."},
        {"model with a space", [](AgentEditorFields &f) { f.model = "gpt 5"; }, false, modelRule},
        {"model that reads as an option", [](AgentEditorFields &f) { f.model = "--help"; }, false, modelRule},
        {"model trimmed is fine", [](AgentEditorFields &f) { f.model = "  openai/gpt-5:eu@1[x] "; }, false, ""},
        {"fallback with a bad character", [](AgentEditorFields &f) { f.fallbackModels = "good, ba;d, wo$rse"; }, false,
            "\"ba;d\" is not a valid model name (fallback models)."},
        {"fallback that reads as an option", [](AgentEditorFields &f) { f.fallbackModels = "sonnet -x"; }, false,
            "\"-x\" is not a valid model name (fallback models)."},
        {"model arguments without {model}", [](AgentEditorFields &f) { f.modelArgs = "--model"; }, false,
            "Model arguments need {model} where the name goes, e.g. --model {model}."},
        {"{model} inside a word", [](AgentEditorFields &f) { f.modelArgs = "--model={model}"; }, false, ""},
        // A built-in keeps its own model arguments, whatever the hidden field holds.
        {"built-in ignores model arguments", [](AgentEditorFields &f) { f.modelArgs = "--model"; }, true, ""},
        {"order: the name comes before the pattern",
            [](AgentEditorFields &f) {
                f.name = "";
                f.resetRegex = "((";
            },
            false, "Give the agent a name."},
        {"order: the pattern comes before the model",
            [](AgentEditorFields &f) {
                f.resetRegex = "((";
                f.model = "a b";
            },
            false, "The reset time pattern is not a valid regular expression."},
    };
    const ProviderConfig claude = builtIn(QStringLiteral("claude"));
    for (const Case &c : cases) {
        // A built-in case starts from that built-in's own fields, and every other case from a new
        // "Aider" agent.
        AgentEditorFields fields = c.builtInAgent ? agentEditorFields(&claude) : newFields("Aider", "aider {prompt}");
        c.edit(fields);
        const AgentBuild result = buildAgentConfig(fields, c.builtInAgent ? &claude : nullptr, registryOf({}));
        EXPECT_EQ(result.error, c.error) << c.label;
        // A config comes back exactly when there is no error, never both and never neither.
        EXPECT_EQ(result.config.has_value(), c.error.isEmpty()) << c.label;
    }
}

TEST(AgentEditorForm, FallbackModelsSplitAtCommasAndWhiteSpaceAlike)
{
    // Commas and every kind of white space separate names alike, and empty pieces are dropped, so
    // all three spellings give the same three names.
    const QStringList expected {"sonnet", "opus", "haiku"};
    for (const QString &text : {QStringLiteral("sonnet, opus, haiku"), QStringLiteral("sonnet opus\thaiku"),
             QStringLiteral(" ,sonnet,, ,opus\n,haiku, ")})
        EXPECT_EQ(splitModelNames(text), expected) << text.toStdString();
    EXPECT_EQ(splitModelNames(QStringLiteral("gpt 5")), (QStringList {"gpt", "5"}));
    EXPECT_TRUE(splitModelNames(QStringLiteral(" , ")).isEmpty());
}

TEST(AgentEditorForm, ANewAgentGetsAFreshIdThePriorityAfterTheHighestAndDefaults)
{
    ProviderConfig mine = customAgent();
    // The id my-agent is already taken in this registry, so the new agent gets my-agent-2.
    // Priority 41 is the highest there, so the new agent gets 42.
    mine.id = QStringLiteral("my-agent");
    mine.priority = 41;
    AgentEditorFields fields = newFields("  My Agent ", "my-agent --go {prompt}");
    // An empty version command is filled from the first word of the run command plus "--version".
    fields.version = "";
    // Each pattern line is trimmed and blank lines are dropped, which leaves two patterns.
    fields.patterns = "  usage limit  \n\n   \nquota exceeded\n";

    const AgentBuild result = buildAgentConfig(fields, nullptr, registryOf({mine}));

    ASSERT_TRUE(result.config) << result.error.toStdString();
    const ProviderConfig &config = *result.config;
    EXPECT_EQ(config.id, "my-agent-2");
    EXPECT_EQ(config.name, "My Agent");
    EXPECT_EQ(config.priority, 42);
    EXPECT_EQ(config.runCommand, (QStringList {"my-agent", "--go", "{prompt}"}));
    EXPECT_EQ(config.detectCommand, (QStringList {"my-agent", "--version"}));
    EXPECT_EQ(config.limitPatterns, (QStringList {"usage limit", "quota exceeded"}));
    EXPECT_EQ(config.outputFormat, OutputFormat::plain);
    EXPECT_FALSE(config.isBuiltIn);
    EXPECT_TRUE(config.enabled);
    EXPECT_TRUE(config.permissionFlags.isEmpty());
    EXPECT_TRUE(config.modelArgs.isEmpty());
    EXPECT_FALSE(config.resetRegex);
    EXPECT_FALSE(config.customExecutablePath);
    EXPECT_FALSE(config.defaultModel);
    EXPECT_TRUE(config.authCheckCommand.isEmpty());

    // With an empty registry the first agent gets priority 1.
    EXPECT_EQ(buildAgentConfig(newFields("x", "x"), nullptr, {}).config->priority, 1);
}

TEST(AgentEditorForm, ABuiltInKeepsItsOwnCommandsAndTakesTheRestFromTheForm)
{
    const ProviderConfig claude = builtIn(QStringLiteral("claude"));
    AgentEditorFields fields = agentEditorFields(&claude);
    fields.name = "Renamed";
    // The run, version and model-argument fields and the name all try to replace the built-in's
    // own values. All of them are ignored in the result.
    fields.run = "rm -rf {prompt}";
    fields.version = "evil --version";
    fields.modelArgs = "--other {model}";
    fields.path = " /opt/claude ";
    fields.patterns = "weekly limit";
    fields.resetRegex = " back at ([0-9:]+) ";
    fields.model = "opus";
    fields.fallbackModels = "sonnet haiku";
    // Empty slots give no entry in permissionFlags, and " --yolo  --now " is split into two
    // arguments.
    fields.flags = {"--ask", "", " --yolo  --now ", ""};
    fields.enabled = false;

    const AgentBuild result = buildAgentConfig(fields, &claude, registryOf({}));

    ASSERT_TRUE(result.config) << result.error.toStdString();
    const ProviderConfig &config = *result.config;
    EXPECT_EQ(config.id, "claude");
    EXPECT_EQ(config.name, claude.name);
    EXPECT_EQ(config.runCommand, claude.runCommand);
    EXPECT_EQ(config.detectCommand, claude.detectCommand);
    EXPECT_EQ(config.modelArgs, claude.modelArgs);
    EXPECT_EQ(config.resumeCommand, claude.resumeCommand);
    EXPECT_EQ(config.priority, claude.priority);
    EXPECT_TRUE(config.isBuiltIn);
    EXPECT_EQ(config.customExecutablePath, "/opt/claude");
    EXPECT_EQ(config.limitPatterns, QStringList {"weekly limit"});
    EXPECT_EQ(config.resetRegex, "back at ([0-9:]+)");
    EXPECT_EQ(config.defaultModel, "opus");
    EXPECT_EQ(config.fallbackModels, (QStringList {"sonnet", "haiku"}));
    EXPECT_EQ(config.permissionFlags,
        (PermissionFlags {{PermissionMode::ask, {"--ask"}}, {PermissionMode::fullAuto, {"--yolo", "--now"}}}));
    EXPECT_FALSE(config.enabled);
}

TEST(AgentEditorForm, ClearedFieldsRemoveWhatWasStored)
{
    const ProviderConfig existing = customAgent();
    AgentEditorFields fields = agentEditorFields(&existing);
    fields.path = "  ";
    fields.resetRegex = "";
    fields.model = " ";
    fields.fallbackModels = "";
    fields.flags = {};

    // The registry holds the agent being edited, yet it keeps its id "aider" with no suffix and
    // keeps priority 7.
    const AgentBuild result = buildAgentConfig(fields, &existing, registryOf({existing}));

    ASSERT_TRUE(result.config) << result.error.toStdString();
    EXPECT_EQ(result.config->id, "aider");
    EXPECT_EQ(result.config->priority, 7);
    EXPECT_FALSE(result.config->customExecutablePath);
    EXPECT_FALSE(result.config->resetRegex);
    EXPECT_FALSE(result.config->defaultModel);
    EXPECT_TRUE(result.config->fallbackModels.isEmpty());
    EXPECT_TRUE(result.config->permissionFlags.isEmpty());
}

TEST(AgentEditorForm, AnAcceptedResetPatternFindsTheResetTimeThroughTheLimitDetector)
{
    // The editor checks the pattern with the engine the limit detector reads it with, so what
    // it accepts the detector uses, and what it refuses the detector would have ignored.
    struct Case {
        QString pattern;
        bool accepted;
    };
    // An inline case-insensitive flag is accepted. An unclosed group and a malformed named group
    // are refused.
    const std::vector<Case> cases {{"back in ([0-9]+ minutes)", true}, {"(?i)BACK IN ([0-9]+ minutes)", true},
        {"back in ([0-9]+ minutes", false}, {"back in (?<m[0-9]+)", false}};
    // A fixed clock of 1,000,000 makes the reset time exact.
    const auto clock = [] {
        return qint64(1'000'000);
    };
    for (const Case &c : cases) {
        AgentEditorFields fields = newFields("Aider", "aider");
        fields.resetRegex = c.pattern;
        const AgentBuild result = buildAgentConfig(fields, nullptr, {});
        EXPECT_EQ(result.config.has_value(), c.accepted) << c.pattern.toStdString();
        if (!result.config)
            continue;
        const LimitDetector detector = LimitDetector::forConfig(*result.config, std::chrono::hours(1), clock);
        const LimitInfo limit = detector.analyze(QStringLiteral("Quota hit. Back in 15 minutes please."));
        EXPECT_FALSE(limit.estimated) << c.pattern.toStdString();
        // Fifteen minutes from the pattern gives 1,000,000 + 15 × 60 = 1,000,900. estimated is
        // false because the time comes from the text, not from the one-hour value passed to
        // forConfig.
        EXPECT_EQ(limit.resetAt, 1'000'000 + 15 * 60) << c.pattern.toStdString();
    }
}

TEST(AgentEditorForm, RunHelpNamesAFoundProgram)
{
    const QString base
        = QStringLiteral("Varnel puts the message where {prompt} is. Without {prompt}, the message is sent on stdin.");
    // With no program name only the base text is given. With a name, a sentence about that
    // program's help is added.
    EXPECT_EQ(runCommandHelp(QString()), base);
    EXPECT_EQ(runCommandHelp(QStringLiteral("aider")),
        base + " Check \"aider --help\" for how to run it with a single message, without a terminal.");
}
