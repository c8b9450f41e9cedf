/*
 * Converts between a stored agent configuration and the editor's plain-text fields, in both
 * directions. agentEditorFields flattens a configuration, a detected program name or nothing into
 * strings. buildAgentConfig checks those strings in a fixed order and returns the first failing
 * message; otherwise it lays them over the original or a fresh configuration. The per-mode flag
 * texts match editorPermissionModes by index both ways. A built-in agent keeps its own name,
 * commands and model arguments whatever the fields say.
 */
#include "ui/agents/agent_editor_form.h"

#include "data/agent_settings.h"
#include "runtime/command_line.h"
#include "support/product.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace varnel {

AgentEditorFields agentEditorFields(const ProviderConfig *config, const QString &detectedExecutable)
{
    AgentEditorFields fields;
    // No configuration means a new agent; the two default patterns are newline-separated because
    // buildAgentConfig splits that field at each newline.
    if (!config) {
        fields.patterns = QStringLiteral("usage limit\nquota exceeded");
        if (!detectedExecutable.isEmpty()) {
            // Only the first letter is raised, so "aider" gives name "Aider", run "aider" and
            // version "aider --version"; with no detected program only the patterns are filled.
            fields.name = detectedExecutable.left(1).toUpper() + detectedExecutable.mid(1);
            fields.run = detectedExecutable;
            fields.version = detectedExecutable + QStringLiteral(" --version");
        }
        return fields;
    }
    fields.name = config->name;
    fields.run = joinArgs(config->runCommand);
    fields.version = joinArgs(config->detectCommand);
    // An unset optional becomes empty text, and buildAgentConfig treats empty text as unset again
    // through its clear flags.
    fields.path = config->customExecutablePath.value_or(QString());
    fields.patterns = config->limitPatterns.join(QLatin1Char('\n'));
    fields.resetRegex = config->resetRegex.value_or(QString());
    fields.model = config->defaultModel.value_or(QString());
    fields.modelArgs = joinArgs(config->modelArgs);
    // Joined with ", ", which splitModelNames splits again at commas and spaces, so saving
    // unchanged gives back the same list.
    fields.fallbackModels = config->fallbackModels.join(QStringLiteral(", "));
    // Slot i of flags belongs to editorPermissionModes[i]; both arrays hold four entries.
    for (std::size_t i = 0; i < editorPermissionModes.size(); ++i)
        fields.flags[i] = joinArgs(config->permissionFlags.words(editorPermissionModes[i]));
    fields.enabled = config->enabled;
    return fields;
}

QStringList splitModelNames(const QString &text)
{
    // Built once for all calls; each run of commas and white space is one cut, so "a, b  c" gives
    // "a", "b", "c".
    static const QRegularExpression separators(QStringLiteral(R"([,\s]+)"));
    QStringList names;
    for (const QString &piece : text.split(separators, Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

namespace {

// A custom agent's starting configuration: an id not used in the registry and a priority one above
// the highest there, e.g. priorities 3, 7 and 5 give 8, and an empty registry gives 1.
ProviderConfig freshConfig(const QString &name, const QStringList &run, const QList<ProviderConfig> &registry)
{
    QSet<QString> ids;
    std::optional<int> highest;
    for (const ProviderConfig &config : registry) {
        ids.insert(config.id);
        // value_or(config.priority) lets the first configuration seed the maximum without an
        // assumed lowest value.
        highest = std::max(highest.value_or(config.priority), config.priority);
    }
    ProviderConfig fresh;
    fresh.id = AgentSettings::newId(name, ids);
    fresh.name = name;
    fresh.runCommand = run;
    fresh.outputFormat = OutputFormat::plain;
    fresh.priority = highest.value_or(0) + 1;
    fresh.enabled = true;
    fresh.isBuiltIn = false;
    return fresh;
}

} // namespace

// Checks run in this order: name, run command, reset pattern, default model, fallback models,
// model arguments; the first failure returns only its message and no configuration.
AgentBuild buildAgentConfig(
    const AgentEditorFields &fields, const ProviderConfig *original, const QList<ProviderConfig> &registry)
{
    // A null original, meaning a new agent, is never built-in.
    const bool builtIn = original && original->isBuiltIn;
    const QString name = fields.name.trimmed();
    if (name.isEmpty())
        return {.error = QStringLiteral("Give the agent a name.")};
    const QStringList run = splitArgs(fields.run.trimmed());
    if (run.isEmpty())
        return {.error = QStringLiteral("Enter the command that runs the agent.")};
    const QString resetRegex = fields.resetRegex.trimmed();
    // An empty reset pattern is allowed and clears the stored one; only non-empty text must
    // compile.
    if (!resetRegex.isEmpty() && !QRegularExpression(resetRegex).isValid())
        return {.error = QStringLiteral("The reset time pattern is not a valid regular expression.")};
    const QStringList version = splitArgs(fields.version.trimmed());
    const QString path = fields.path.trimmed();
    const QString model = fields.model.trimmed();
    if (!model.isEmpty() && !isSafeModelName(model))
        return {.error = QStringLiteral("Model names can only use letters, digits and . _ - : / @ [ ] (no spaces).")};
    const QStringList fallbacks = splitModelNames(fields.fallbackModels);
    for (const QString &fallback : fallbacks) {
        if (!isSafeModelName(fallback))
            return {.error = QStringLiteral("\"%1\" is not a valid model name (fallback models).").arg(fallback)};
    }
    const QStringList modelArgs = splitArgs(fields.modelArgs.trimmed());
    // Only custom agents are checked, because a built-in one keeps its own model arguments below;
    // "--model" alone fails, while "--model {model}" passes.
    if (!builtIn && !modelArgs.isEmpty() && std::none_of(modelArgs.cbegin(), modelArgs.cend(), [](const QString &word) {
            return word.contains(QStringLiteral("{model}"));
        }))
        return {.error = QStringLiteral("Model arguments need {model} where the name goes, e.g. --model {model}.")};

    // The fresh configuration is made only after every check has passed, and its id comes from the
    // trimmed name.
    const ProviderConfig base = original ? *original : freshConfig(name, run, registry);

    QStringList patterns;
    // Blank lines are dropped, so an empty field stores no patterns.
    for (const QString &line : fields.patterns.split(QLatin1Char('\n'))) {
        const QString pattern = line.trimmed();
        if (!pattern.isEmpty())
            patterns.append(pattern);
    }
    PermissionFlags flags;
    // An empty flag field leaves that mode without flags in the new set.
    for (std::size_t i = 0; i < editorPermissionModes.size(); ++i) {
        const QString words = fields.flags[i].trimmed();
        if (!words.isEmpty())
            flags.set(editorPermissionModes[i], splitArgs(words));
    }
    // Without a version command, the run command's first word plus --version is used: run "aider
    // --yes" gives "aider --version".
    QStringList detect = version;
    if (detect.isEmpty())
        detect = {run.first(), QStringLiteral("--version")};

    // Each clear flag is true exactly when its trimmed text is empty, so that text is stored as no
    // value.
    return {.config = base.copyWith({
                .name = builtIn ? base.name : name,
                .detectCommand = builtIn ? base.detectCommand : detect,
                .runCommand = builtIn ? base.runCommand : run,
                .limitPatterns = patterns,
                .resetRegex = resetRegex,
                .enabled = fields.enabled,
                .customExecutablePath = path,
                .permissionFlags = flags,
                .modelArgs = builtIn ? base.modelArgs : modelArgs,
                .defaultModel = model,
                .fallbackModels = fallbacks,
                .clearResetRegex = resetRegex.isEmpty(),
                .clearCustomExecutablePath = path.isEmpty(),
                .clearDefaultModel = model.isEmpty(),
            })};
}

// The second sentence is added only when a program was detected, naming it for its own --help.
QString runCommandHelp(const QString &detectedExecutable)
{
    QString help
        = QStringLiteral("%1 puts the message where {prompt} is. Without {prompt}, the message is sent on stdin.")
              .arg(productName());
    if (!detectedExecutable.isEmpty())
        help += QStringLiteral(" Check \"%1 --help\" for how to run it with a single message, without a terminal.")
                    .arg(detectedExecutable);
    return help;
}

} // namespace varnel
