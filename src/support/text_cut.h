#pragma once
// Cutting texts to a length in UTF-16 units without ever splitting a surrogate pair.

#include <QString>

namespace varnel {

// The first n units, one fewer when the cut would fall between the two halves of a pair.
[[nodiscard]] QString headOf(const QString &text, qsizetype n);

// The last n units, one fewer when the first of them would be the second half of a pair.
[[nodiscard]] QString tailOf(const QString &text, qsizetype n);

// The text without the white space at its end.
[[nodiscard]] QString withoutTrailingSpace(const QString &text);

} // namespace varnel
