#include "ui/skills/skill_name_formatter.h"

#include <QList>

#include <algorithm>

namespace varnel {

SkillNameFormatter::Edit SkillNameFormatter::apply(const QString &text, int cursor, int anchor)
{
    QString out;
    out.reserve(text.size());
    // Where each position of the typed text lands in the formatted one: lower-casing can change
    // a character's length, so positions are carried over character by character.
    QList<int> moved(text.size() + 1, 0);
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        moved[i] = static_cast<int>(out.size());
        const QString piece = text.mid(i, length);
        if (!pair && piece[0].isSpace())
            out += QLatin1Char('-');
        else
            out += piece.toLower();
        if (pair)
            moved[i + 1] = static_cast<int>(out.size()); // never between the halves of a pair
        i += length;
    }
    moved[text.size()] = static_cast<int>(out.size());

    const auto place = [&](int position) {
        return moved[std::clamp<qsizetype>(position, 0, text.size())];
    };
    return {out, place(cursor), place(anchor)};
}

QVariantMap SkillNameFormatter::format(const QString &text, int cursor, int anchor) const
{
    const Edit edit = apply(text, cursor, anchor);
    return {{QStringLiteral("text"), edit.text}, {QStringLiteral("cursor"), edit.cursor},
        {QStringLiteral("anchor"), edit.anchor}};
}

} // namespace varnel
