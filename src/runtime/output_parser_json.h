#pragma once
// Reading the JSON lines of the agents' structured output formats. Values the parsers rely on are
// read strictly: a value of the wrong kind throws WrongJsonKind, which costs that line its events.

#include <QString>
#include <QStringView>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace varnel::output_json {

using Json = nlohmann::ordered_json;

// A value of a kind the line's format does not allow where the parser reads it.
class WrongJsonKind : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The line decoded as JSON, or nothing when it is not valid JSON.
[[nodiscard]] std::optional<Json> decode(QStringView line);

// The member under key, or nullptr when the object has none.
[[nodiscard]] const Json *member(const Json &object, std::string_view key);

// A text or null: nothing for a missing or null member, the text for a text; throws otherwise.
[[nodiscard]] std::optional<QString> textOrNull(const Json &object, std::string_view key);

// The member when it is a text that is not empty; any other value gives nothing.
[[nodiscard]] std::optional<QString> nonEmptyText(const Json &object, std::string_view key);

// Whether the member is the text given.
[[nodiscard]] bool isText(const Json &object, std::string_view key, std::string_view text);

// A count: 0 for a missing or null member, a fraction cut towards zero, held between 0 and the
// largest integer; throws for other kinds.
[[nodiscard]] qint64 countOf(const Json &object, std::string_view key);

// A real number or nothing for a missing or null member; throws for other kinds.
[[nodiscard]] std::optional<double> realOrNull(const Json &object, std::string_view key);

// A value as one line of text: a text as it is, anything else in its compact JSON form.
[[nodiscard]] QString render(const Json &value);

// A tool's one-line summary: kept up to 80 characters, else its first 77 and "...".
[[nodiscard]] QString summarize(const QString &text);

} // namespace varnel::output_json
