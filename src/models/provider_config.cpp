/*
 * Reads and writes agent configurations as ordered JSON and puts agent lists into the order they
 * are tried. fromJson passes each field through small checked readers that turn a missing or null
 * key into the field's default and throw ConfigTypeError for a value of the wrong kind, so one bad
 * field rejects the whole configuration. toJson writes every field in a fixed key order, with
 * absent optionals as null and lists as arrays, which those same readers accept on the way back.
 * copyWith applies a patch field by field, and the sorts keep equal priorities in their given
 * order.
 */
#include "models/provider_config.h"

#include <algorithm>
#include <limits>
#include <string>

namespace varnel {

namespace {

using Json = nlohmann::ordered_json;

// Every type error ends here, with a message naming the key and the kind it must be, e.g. agent
// configuration: "priority" must be an integer or null.
[[noreturn]] void fail(const char *key, const char *expected)
{
    throw ConfigTypeError(std::string("agent configuration: \"") + key + "\" must be " + expected);
}

// Only called on values already checked to be strings; the bytes are read as UTF-8.
QString textOf(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

// The member, or nullptr when it is missing or null: both mean "not given" for every key but two.
const Json *given(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // A key present with null counts as absent, so {"resetRegex": null} and no key at all read the
    // same.
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Missing, null and non-string values all throw here instead of defaulting; only id and name are
// read this way.
QString requiredText(const Json &object, const char *key)
{
    const Json *value = given(object, key);
    if (!value || !value->is_string())
        fail(key, "a string");
    return textOf(*value);
}

// Unlike requiredText, a missing or null key is a valid absence here; only a present non-string
// throws.
std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *value = given(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "a string or null");
    return textOf(*value);
}

// The first non-string element rejects the whole array, so ["a", 1] fails instead of dropping the
// 1. The message allows null because callers have already turned null into an empty list.
QStringList wordsOf(const Json &value, const char *key)
{
    if (!value.is_array())
        fail(key, "an array of strings or null");
    QStringList words;
    words.reserve(static_cast<qsizetype>(value.size()));
    for (const Json &element : value) {
        if (!element.is_string())
            fail(key, "an array of strings or null");
        words.append(textOf(element));
    }
    return words;
}

// Missing or null reads as an empty list, the same as [].
QStringList list(const Json &object, const char *key)
{
    const Json *value = given(object, key);
    return value ? wordsOf(*value, key) : QStringList {};
}

// The fallback is what a missing or null key means: enabled defaults to true, isBuiltIn to false.
bool flag(const Json &object, const char *key, bool fallback)
{
    const Json *value = given(object, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        fail(key, "a boolean or null");
    return value->get<bool>();
}

// Missing or null gives 100, the same default as the struct's field.
int priorityOf(const Json &object)
{
    const Json *value = given(object, "priority");
    if (!value)
        return 100;
    // A value written with a decimal point is a float to the JSON reader, even "2.0": both fail.
    if (!value->is_number_integer())
        fail("priority", "an integer or null");
    // The JSON reader stores non-negative integers as unsigned, so they need checking against
    // int's maximum alone, e.g. 5 returns 5 and 3000000000 fails.
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
            fail("priority", "an integer in range");
        return static_cast<int>(number);
    }
    // Negative values, and signed values set from code, must fit both ends of int's range, e.g. -5
    // passes and -3000000000 fails.
    const auto number = value->get<std::int64_t>();
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail("priority", "an integer in range");
    return static_cast<int>(number);
}

// Each key of the object is a mode's wire value, and an unknown key reads as ask. Such a key and a
// literal "ask" therefore share one entry: the later one's words win while the first keeps its
// place.
PermissionFlags permissionFlagsOf(const Json &object)
{
    const Json *value = given(object, "permissionFlags");
    PermissionFlags flags;
    if (!value)
        return flags;
    if (!value->is_object())
        fail("permissionFlags", "an object or null");
    for (const auto &[key, words] : value->items()) {
        const PermissionMode mode = permissionModeFromWireValue(QString::fromStdString(key));
        // A null word list stands for an empty list; it does not remove the mode.
        flags.set(mode, words.is_null() ? QStringList {} : wordsOf(words, "permissionFlags"));
    }
    return flags;
}

Json wordsJson(const QStringList &words)
{
    Json array = Json::array();
    for (const QString &word : words)
        array.push_back(word.toStdString());
    return array;
}

// An absent text becomes null, which optionalText reads back as absent.
Json optionalJson(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace

// Fields outside Patch, such as id, outputFormat, authCheckCommand and resumeCommand, always carry
// over unchanged.
ProviderConfig ProviderConfig::copyWith(const Patch &patch) const
{
    ProviderConfig copy = *this;
    if (patch.name)
        copy.name = *patch.name;
    if (patch.detectCommand)
        copy.detectCommand = *patch.detectCommand;
    if (patch.runCommand)
        copy.runCommand = *patch.runCommand;
    if (patch.limitPatterns)
        copy.limitPatterns = *patch.limitPatterns;
    if (patch.resetRegex)
        copy.resetRegex = patch.resetRegex;
    if (patch.priority)
        copy.priority = *patch.priority;
    if (patch.enabled)
        copy.enabled = *patch.enabled;
    if (patch.customExecutablePath)
        copy.customExecutablePath = patch.customExecutablePath;
    if (patch.permissionFlags)
        copy.permissionFlags = *patch.permissionFlags;
    if (patch.isBuiltIn)
        copy.isBuiltIn = *patch.isBuiltIn;
    if (patch.modelArgs)
        copy.modelArgs = *patch.modelArgs;
    if (patch.defaultModel)
        copy.defaultModel = patch.defaultModel;
    if (patch.fallbackModels)
        copy.fallbackModels = *patch.fallbackModels;
    // The clears run after all replacements, so a clear flag wins even when the same patch gives a
    // new value, e.g. resetRegex "x" together with clearResetRegex ends absent.
    if (patch.clearResetRegex)
        copy.resetRegex.reset();
    if (patch.clearCustomExecutablePath)
        copy.customExecutablePath.reset();
    if (patch.clearDefaultModel)
        copy.defaultModel.reset();
    return copy;
}

bool ProviderConfig::matchesAuthError(const QString &text) const
{
    // Empty text or an empty pattern list never matches.
    if (text.isEmpty() || authErrorPatterns.isEmpty())
        return false;
    const QString lowered = text.toLower();
    for (const QString &pattern : authErrorPatterns) {
        // Patterns that are empty or only whitespace are skipped. Matching is by plain substring
        // after lowering both sides, not by regular expression, e.g. "Not Logged In" matches
        // "Error: not logged in".
        if (!pattern.trimmed().isEmpty() && lowered.contains(pattern.toLower()))
            return true;
    }
    return false;
}

nlohmann::ordered_json ProviderConfig::toJson() const
{
    // Modes are written in the PermissionFlags entry order, which ordered_json keeps as key order.
    Json flags = Json::object();
    for (const auto &[mode, words] : permissionFlags)
        flags[permissionModeWireValue(mode).toStdString()] = wordsJson(words);

    Json json = Json::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["detectCommand"] = wordsJson(detectCommand);
    json["authCheckCommand"] = wordsJson(authCheckCommand);
    json["runCommand"] = wordsJson(runCommand);
    json["outputFormat"] = outputFormatWireValue(outputFormat).toStdString();
    json["limitPatterns"] = wordsJson(limitPatterns);
    json["resetRegex"] = optionalJson(resetRegex);
    json["priority"] = priority;
    json["enabled"] = enabled;
    json["customExecutablePath"] = optionalJson(customExecutablePath);
    json["permissionFlags"] = std::move(flags);
    json["isBuiltIn"] = isBuiltIn;
    json["resumeCommand"] = wordsJson(resumeCommand);
    json["newSessionArgs"] = wordsJson(newSessionArgs);
    json["authErrorPatterns"] = wordsJson(authErrorPatterns);
    json["modelArgs"] = wordsJson(modelArgs);
    json["defaultModel"] = optionalJson(defaultModel);
    json["modelSuggestions"] = wordsJson(modelSuggestions);
    json["modelListCommand"] = wordsJson(modelListCommand);
    json["fallbackModels"] = wordsJson(fallbackModels);
    json["apiKeyAuthPatterns"] = wordsJson(apiKeyAuthPatterns);
    return json;
}

// Fields are read in turn, and the first wrong-kind value throws, so a bad configuration yields no
// partial result. Every key except id and name may be missing or null and takes the struct
// default.
ProviderConfig ProviderConfig::fromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw ConfigTypeError("agent configuration: not an object");

    ProviderConfig config;
    config.id = requiredText(json, "id");
    config.name = requiredText(json, "name");
    config.detectCommand = list(json, "detectCommand");
    config.authCheckCommand = list(json, "authCheckCommand");
    config.runCommand = list(json, "runCommand");
    const std::optional<QString> format = optionalText(json, "outputFormat");
    // An unknown outputFormat string is not an error: it reads as plain, just as a missing one
    // does; only a non-string value throws.
    config.outputFormat = format ? outputFormatFromWireValue(*format) : OutputFormat::plain;
    config.limitPatterns = list(json, "limitPatterns");
    config.resetRegex = optionalText(json, "resetRegex");
    config.priority = priorityOf(json);
    config.enabled = flag(json, "enabled", true);
    config.customExecutablePath = optionalText(json, "customExecutablePath");
    config.permissionFlags = permissionFlagsOf(json);
    config.isBuiltIn = flag(json, "isBuiltIn", false);
    config.resumeCommand = list(json, "resumeCommand");
    config.newSessionArgs = list(json, "newSessionArgs");
    config.authErrorPatterns = list(json, "authErrorPatterns");
    config.modelArgs = list(json, "modelArgs");
    config.defaultModel = optionalText(json, "defaultModel");
    config.modelSuggestions = list(json, "modelSuggestions");
    config.modelListCommand = list(json, "modelListCommand");
    config.fallbackModels = list(json, "fallbackModels");
    config.apiKeyAuthPatterns = list(json, "apiKeyAuthPatterns");
    return config;
}

namespace {

// A stable insertion sort. The lists hold a handful of agents; std::stable_sort would do as well,
// but libstdc++ builds its buffer with std::get_temporary_buffer, which C++20 deprecates.
template<typename Config>
void sortByPriorityOf(QList<Config> &configs, int (*priority)(const Config &))
{
    // For each element, upper_bound finds the first earlier element of strictly greater priority,
    // and rotate moves the element there, so the prefix stays sorted. Equal priorities keep their
    // order, e.g. priorities 2,1,1 pass through 1,2,1 to end as 1,1,2 with the two 1s in their
    // given order.
    for (auto it = configs.begin(); it != configs.end(); ++it) {
        const int key = priority(*it);
        const auto at = std::upper_bound(
            configs.begin(), it, key, [&](int k, const Config &other) { return k < priority(other); });
        std::rotate(at, it, std::next(it));
    }
}

} // namespace

void sortByPriority(QList<ProviderConfig> &configs)
{
    sortByPriorityOf<ProviderConfig>(configs, [](const ProviderConfig &c) { return c.priority; });
}

// Sorts the shared pointers only; each configuration they point to is left untouched.
void sortByPriority(QList<ProviderConfigPtr> &configs)
{
    sortByPriorityOf<ProviderConfigPtr>(configs, [](const ProviderConfigPtr &c) { return c->priority; });
}

} // namespace varnel
