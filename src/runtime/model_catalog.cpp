/*
 * Gathers the model names an agent offers. parseModelList strips terminal escapes from a list
 * command's output, parses it as JSON and passes each element of the array it finds to appendName.
 * ModelCatalog::list runs that command through the stored CommandRunner, then adds the
 * configuration's suggestions and removes repeats.
 */
#include "runtime/model_catalog.h"

#include "runtime/status_checker.h"
#include "support/bounded_json.h"
#include "support/terminal_escapes.h"

#include <nlohmann/json.hpp>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

// A name as shown in the pickers: without colours meant for a terminal.
QString text(const Json &value)
{
    return stripTerminalEscapes(QString::fromStdString(value.get<std::string>()));
}

// A string element is taken whole and untrimmed. An object gives the first of its id-like keys
// whose trimmed text is not blank, so {"id":" ","name":"x"} yields "x". Any other element adds
// nothing.
void appendName(const Json &element, QStringList &names)
{
    if (element.is_string()) {
        names << text(element);
        return;
    }
    if (!element.is_object())
        return;
    if (const auto visibility = element.find("visibility");
        visibility != element.end() && visibility->is_string() && visibility->get<std::string>() == "hide")
        return;
    for (const char *key : {"id", "slug", "modelId", "name"}) {
        const auto value = element.find(key);
        if (value == element.end() || !value->is_string())
            continue;
        const QString name = text(*value).trimmed();
        if (!name.isEmpty()) {
            names << name;
            return;
        }
    }
}

} // namespace

QStringList parseModelList(const QString &output)
{
    // The result is only tested for being an array or an object, so anything else, failed input
    // among it, reads as no models.
    const Json parsed = parseBoundedJson(stripTerminalEscapes(output).trimmed().toStdString());
    const Json *items = nullptr;
    if (parsed.is_array())
        items = &parsed;
    else if (parsed.is_object()) {
        if (const auto models = parsed.find("models"); models != parsed.end() && models->is_array())
            items = &*models;
    }

    QStringList names;
    if (items) {
        for (const auto &element : *items)
            appendName(element, names);
    }
    return names;
}

ModelCatalog::ModelCatalog(CommandRunner runner, std::chrono::milliseconds timeout)
    : m_runner(std::move(runner))
    , m_timeout(timeout)
{ }

QCoro::Task<QStringList> ModelCatalog::list(ProviderConfigPtr config) const
{
    const CommandRunner runner = m_runner; // the catalog may be gone when the command ends
    QStringList names;
    if (!config->modelListCommand.isEmpty()) {
        try {
            // The first element of modelListCommand names the program, and the remaining elements
            // are passed as its arguments.
            const CommandResult result = co_await runner(
                executableFor(*config, config->modelListCommand), config->modelListCommand.mid(1), m_timeout);
            if (result.exitCode == 0)
                names = parseModelList(result.stdOut);
        } catch (...) {
            // A missing program, a time-out or unreadable output leaves only the suggestions.
        }
    }
    // removeDuplicates keeps each name's first occurrence, so a listed model keeps its place and a
    // suggestion repeating it is dropped.
    names += config->modelSuggestions;
    names.removeDuplicates();
    co_return names;
}

} // namespace varnel
