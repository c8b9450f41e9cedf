/*
 * Helpers that read members of a decoded JSON line as strictly as each caller needs. textOrNull,
 * countOf and realOrNull throw WrongJsonKind through wrongKind when a present, non-null member has
 * another kind, while nonEmptyText and isText simply answer no. decode turns the line into UTF-8
 * and parses it through parseBoundedJson, and render and summarize turn values into display text.
 */
#include "runtime/output_parser_json.h"

#include "support/bounded_json.h"
#include "support/saturating_count.h"
#include "support/text_cut.h"

#include <algorithm>
#include <limits>
#include <string>

namespace varnel::output_json {

namespace {

QString fromUtf8(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

[[noreturn]] void wrongKind(std::string_view key, const Json &value, std::string_view wanted)
{
    // The message names the key, the wanted kind and the library's type name, for example "count"
    // must be a number, not string.
    throw WrongJsonKind("\"" + std::string(key) + "\" must be " + std::string(wanted) + ", not " + value.type_name());
}

} // namespace

std::optional<Json> decode(QStringView line)
{
    const QByteArray utf8 = line.toUtf8();
    Json value = parseBoundedJson(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    // A discarded value marks input that did not parse, so it becomes no value rather than an
    // error.
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

const Json *member(const Json &object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<QString> textOrNull(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        wrongKind(key, *value, "a text");
    // get_ref reads the stored std::string in place for the UTF-8 conversion.
    return fromUtf8(value->get_ref<const std::string &>());
}

std::optional<QString> nonEmptyText(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string() || value->get_ref<const std::string &>().empty())
        return std::nullopt;
    return fromUtf8(value->get_ref<const std::string &>());
}

bool isText(const Json &object, std::string_view key, std::string_view text)
{
    const Json *value = member(object, key);
    return value && value->is_string() && value->get_ref<const std::string &>() == text;
}

qint64 countOf(const Json &object, std::string_view key)
{
    // A count is never below 0 nor past the largest integer, so counts can be added up safely.
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return 0;
    if (value->is_number_unsigned()) {
        const auto count = value->get<std::uint64_t>();
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
        // An unsigned value above the qint64 maximum, such as 2^64-1, is clamped to that maximum
        // instead of wrapping to a negative number.
        return count > largest ? std::numeric_limits<qint64>::max() : static_cast<qint64>(count);
    }
    if (value->is_number_integer())
        return std::max(value->get<qint64>(), qint64(0));
    if (value->is_number_float())
        return std::max(saturatingInteger(value->get<double>()), qint64(0));
    wrongKind(key, *value, "a number");
}

std::optional<double> realOrNull(const Json &object, std::string_view key)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_number())
        wrongKind(key, *value, "a number");
    return value->get<double>();
}

QString render(const Json &value)
{
    if (value.is_string())
        return fromUtf8(value.get_ref<const std::string &>());
    // Strings inside came from valid UTF-8, so dumping cannot fail; replace keeps it so regardless.
    return fromUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString summarize(const QString &text)
{
    if (text.size() <= 80)
        return text;
    // 77 characters leave room for the three dots within the 80-character limit.
    return headOf(text, 77) + QStringLiteral("...");
}

} // namespace varnel::output_json
