/*
 * Implements the Kit rules. The character filter walks the text one UTF-16 unit or surrogate pair
 * at a time and tests each against an anchored, cached pattern. The command cut serves the copy
 * button, and the draw scale serves fractional pixel sizes. KitSupport::filter only wraps
 * filterCharacters into a map for QML.
 */
#include "ui/kit/kit_support.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace varnel {

namespace {

// Each distinct pattern is compiled on its first call. An invalid pattern is cached as well and
// yields null on every call, which the caller treats as keeping everything.
const QRegularExpression *compiled(const QString &allowed)
{
    // The fields' patterns are few and fixed: compile each once.
    static QHash<QString, QRegularExpression> cache;
    auto it = cache.find(allowed);
    if (it == cache.end())
        it = cache.insert(allowed, QRegularExpression(QRegularExpression::anchoredPattern(allowed)));
    return it->isValid() ? &*it : nullptr;
}

} // namespace

FilteredEdit filterCharacters(const QString &text, int cursor, const QString &allowed)
{
    const QRegularExpression *pattern = allowed.isEmpty() ? nullptr : compiled(allowed);
    if (!pattern)
        return {text, cursor};
    FilteredEdit result;
    result.cursor = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate at the very end has no partner, so it is tested alone as a single unit.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString unit = text.mid(i, length);
        const bool kept = pattern->match(unit).hasMatch();
        if (kept)
            result.text += unit;
        // The new cursor counts only kept units that stood before the old cursor. For example,
        // "1a2" with cursor 2 and "[0-9]" keeps '1' (counted) and drops 'a', which gives "12" with
        // cursor 1.
        if (kept && i < cursor)
            result.cursor += int(length);
        i += length;
    }
    return result;
}

QString commandCopyText(const QString &command)
{
    // Three spaces and a parenthesis mark the cut: "make run   (dev)" copies "make run".
    const qsizetype cut = command.indexOf(QLatin1String("   ("));
    return (cut < 0 ? command : command.left(cut)).trimmed();
}

QVariantMap KitSupport::filter(const QString &text, int cursor, const QString &allowed) const
{
    const FilteredEdit edit = filterCharacters(text, cursor, allowed);
    return {{QStringLiteral("text"), edit.text}, {QStringLiteral("cursor"), edit.cursor}};
}

double fractionalDrawScale(double pixelSize)
{
    if (!std::isfinite(pixelSize) || pixelSize <= 0)
        return 1;
    // A size read from QML or a style table is near its fraction, never exactly on it.
    const auto whole = [](double value) {
        return std::abs(value - std::round(value)) < 1e-6;
    };
    if (whole(pixelSize))
        return 1;
    // 14.5 doubled is 29, a whole number, so the scale is 0.5. 14.3 doubled is 28.6, which is not
    // whole, so the scale is 0.25.
    if (whole(pixelSize * 2))
        return 0.5;
    return 0.25;
}

} // namespace varnel
