/*
 * Cuts by UTF-16 units. When a cut lands between a high and a low surrogate, the whole pair is
 * left out of the kept part.
 */
#include "support/text_cut.h"

namespace varnel {

namespace {

bool splitsPairAt(const QString &text, qsizetype index)
{
    return index > 0 && index < text.size() && text.at(index).isLowSurrogate() && text.at(index - 1).isHighSurrogate();
}

} // namespace

QString headOf(const QString &text, qsizetype n)
{
    if (n >= text.size())
        return text;
    // Example: "a😀" is three units; a cut at 2 would split the emoji, so headOf returns "a".
    return text.left(splitsPairAt(text, n) ? n - 1 : n);
}

QString tailOf(const QString &text, qsizetype n)
{
    if (n >= text.size())
        return text;
    const qsizetype start = text.size() - n;
    return text.mid(splitsPairAt(text, start) ? start + 1 : start);
}

QString withoutTrailingSpace(const QString &text)
{
    qsizetype end = text.size();
    // isSpace counts line breaks and tabs as well as spaces.
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace varnel
