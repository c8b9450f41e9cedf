#pragma once
// Reading an enumeration back from the text it is stored under.

#include <QString>

#include <array>
#include <cstddef>

namespace varnel {

// The first member whose text is exactly the given one (case-sensitive); the fallback for any other text.
template<typename Enum, std::size_t N, typename TextOf>
[[nodiscard]] Enum enumFromText(const std::array<Enum, N> &members, TextOf textOf, const QString &text, Enum fallback)
{
    for (const Enum member : members) {
        if (textOf(member) == text)
            return member;
    }
    return fallback;
}

} // namespace varnel
