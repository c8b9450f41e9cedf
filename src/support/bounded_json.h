#pragma once
// Reading JSON that comes from outside (agent output, command output, stored settings) with its
// nesting bounded: reading, copying, comparing and writing a JSON value recurse once per level,
// so a text nested deeper than any real record is treated as a text that is not JSON.

#include <nlohmann/json.hpp>

#include <string_view>

namespace varnel {

// Far deeper than any record an agent or this application writes.
inline constexpr int maxJsonDepth = 256;

// Whether the arrays and objects of the text, outside its strings, nest at most maxDepth deep.
// One pass over the text; says nothing about whether it is valid JSON.
[[nodiscard]] bool jsonDepthWithin(std::string_view text, int maxDepth = maxJsonDepth);

// The text read as JSON; a discarded value when it is not JSON or nests too deep.
[[nodiscard]] nlohmann::ordered_json parseBoundedJson(std::string_view text);

} // namespace varnel
