/*
 * Case-insensitive substring tests for limit phrases. Callers that test many lines lower-case the
 * patterns once with lowerCasedPatterns and call containsLimitPhrase for each line, while
 * matchesLimit does both steps for a single text.
 */
#include "runtime/output_parser.h"

namespace varnel {

QStringList lowerCasedPatterns(const QStringList &limitPatterns)
{
    QStringList lowered;
    lowered.reserve(limitPatterns.size());
    for (const QString &pattern : limitPatterns)
        lowered.append(pattern.toLower());
    return lowered;
}

bool containsLimitPhrase(QStringView text, const QStringList &lowerPatterns)
{
    if (lowerPatterns.isEmpty())
        return false;
    const QString lowered = text.toString().toLower();
    for (const QString &pattern : lowerPatterns) {
        if (lowered.contains(pattern))
            return true;
    }
    return false;
}

bool matchesLimit(const QString &text, const QStringList &limitPatterns)
{
    if (text.isEmpty())
        return false;
    // The patterns are lower-cased anew on every call.
    return containsLimitPhrase(text, lowerCasedPatterns(limitPatterns));
}

} // namespace varnel
