#pragma once
// UTF-16 to UTF-8 for the arguments the host hands to the app. Platform-free so the rules run in
// the ordinary test suite as well as under the Windows build, where the unit type is wchar_t.

#include <cstddef>
#include <cstdint>
#include <string>

namespace varnel::host {

// Arguments are never longer than a Windows command line: anything past this is not looked at.
inline constexpr std::size_t kMaxConvertedUnits = 32767;

// An absent text gives an empty text; so does a text with an unpaired surrogate: an argument the
// app cannot read as the user typed it is better passed as nothing than as a guess.
template<typename Unit>
[[nodiscard]] std::string toUtf8(const Unit *text)
{
    static_assert(sizeof(Unit) == 2, "UTF-16 code units");
    std::string out;
    if (!text)
        return out;
    std::size_t length = 0;
    while (length < kMaxConvertedUnits && text[length] != 0)
        ++length;
    out.reserve(length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t unit = static_cast<std::uint16_t>(text[i]);
        std::uint32_t code = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= length)
                return {};
            const std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low < 0xDC00 || low > 0xDFFF)
                return {};
            code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return {};
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

} // namespace varnel::host
