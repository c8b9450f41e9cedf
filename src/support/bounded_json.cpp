/*
 * Bounds a JSON text's nesting with one scan before nlohmann's parser reads it without throwing.
 */
#include "support/bounded_json.h"

namespace varnel {

bool jsonDepthWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash hides the next character, so an escaped quote does not end the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

nlohmann::ordered_json parseBoundedJson(std::string_view text)
{
    if (!jsonDepthWithin(text))
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    // The last argument turns exceptions off: text that is not JSON gives a discarded value.
    return nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, false);
}

} // namespace varnel
