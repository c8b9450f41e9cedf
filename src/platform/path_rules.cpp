/*
 * Splits a path into a root and its non-empty components, then judges or rebuilds it from those
 * pieces alone. Every public function starts from split. isAbsolutePath and isWindowsDevicePath
 * read the root and parts, normalisePath resolves dots in the parts and joins them back under the
 * root, and joinPath and isInside are built on normalisePath. In Windows style, forward slashes
 * become backslashes first, so either separator is accepted.
 */
#include "platform/path_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace varnel::platform {

namespace {

// Because every split skips empty parts, repeated or trailing separators never leave an empty
// component.
struct Split {
    QString root; // "/" on POSIX; "C:\", "\\server\share\", "\\?\" or "\" or "C:" on Windows; empty when relative
    QStringList parts;
};

Split split(PathStyle style, const QString &path)
{
    Split out;
    QString rest;
    if (style == PathStyle::posix) {
        if (path.startsWith(QLatin1Char('/'))) {
            out.root = QStringLiteral("/");
            rest = path.mid(1);
        } else {
            rest = path;
        }
        out.parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return out;
    }
    QString p = path;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    // Example: "\\server\share\a\b" gives pieces server, share, a, b, so the root is
    // "\\server\share\" and the rest is "a\b"; "\\?\C:\x" gives root "\\?\C:\" and part "x".
    if (p.startsWith(QStringLiteral("\\\\"))) {
        // \\server\share\ or \\?\ or \\.\ : the first two components belong to the root.
        const QStringList pieces = p.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        out.root = QStringLiteral("\\\\") + pieces.value(0) + QLatin1Char('\\') + pieces.value(1) + QLatin1Char('\\');
        rest = pieces.mid(2).join(QLatin1Char('\\'));
    } else if (drive.match(p).hasMatch()) {
        // "C:\x" gives root "C:\" and rest "x"; "C:x" gives root "C:" and rest "x", a
        // drive-relative path.
        const bool absolute = p.size() > 2 && p.at(2) == QLatin1Char('\\');
        out.root = p.left(2) + (absolute ? QStringLiteral("\\") : QString());
        rest = p.mid(absolute ? 3 : 2);
    } else if (p.startsWith(QLatin1Char('\\'))) {
        out.root = QStringLiteral("\\");
        rest = p.mid(1);
    } else {
        rest = p;
    }
    out.parts = rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return out;
}

// A ".." removes the last kept part; with nothing to remove, or only ".." kept, a relative path
// keeps it and a rooted one drops it. Example: ["a","..","..","b"] gives ["..","b"] relative and
// ["b"] rooted.
QStringList resolveDots(const QStringList &parts, bool rooted)
{
    QStringList out;
    for (const QString &part : parts) {
        if (part == QStringLiteral("."))
            continue;
        if (part == QStringLiteral("..")) {
            if (!out.isEmpty() && out.last() != QStringLiteral(".."))
                out.removeLast();
            else if (!rooted)
                out << part;
            continue;
        }
        out << part;
    }
    return out;
}

QString separatorOf(PathStyle style)
{
    return style == PathStyle::windows ? QStringLiteral("\\") : QStringLiteral("/");
}

} // namespace

bool isAbsolutePath(PathStyle style, const QString &path)
{
    const Split s = split(style, path);
    if (style == PathStyle::posix)
        return !s.root.isEmpty();
    // Only a root starting with two backslashes or a three-character drive root such as "C:\"
    // counts, so "\" and "C:" do not.
    return s.root.startsWith(QStringLiteral("\\\\")) || (s.root.size() == 3 && s.root.at(1) == QLatin1Char(':'));
}

bool isWindowsDevicePath(const QString &path)
{
    const Split s = split(PathStyle::windows, path);
    // Any root starting with two backslashes counts, so every UNC share as well as every "\\.\"
    // and "\\?\" path.
    if (s.root.startsWith(QStringLiteral("\\\\")))
        return true;
    // A reserved name stays a device with any extension, and with trailing dots or spaces.
    static const QRegularExpression reserved(QRegularExpression::anchoredPattern(QStringLiteral(
                                                 "(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|COM[0-9¹²³]|LPT[0-9¹²³])"
                                                 "(\\..*)?[ .]*")),
        QRegularExpression::CaseInsensitiveOption);
    // Every component is tested, not just the last: "C:\logs\NUL.txt" matches on "NUL.txt".
    for (const QString &part : s.parts) {
        if (reserved.match(part).hasMatch())
            return true;
    }
    return false;
}

QString normalisePath(PathStyle style, const QString &path)
{
    const Split s = split(style, path);
    const QStringList parts = resolveDots(s.parts, !s.root.isEmpty());
    const QString joined = parts.join(separatorOf(style));
    // A relative path that resolves to nothing, such as "a/..", becomes ".".
    if (s.root.isEmpty())
        return joined.isEmpty() ? QStringLiteral(".") : joined;
    // A bare share is written without a trailing separator: "\\server\share".
    if (joined.isEmpty() && s.root.startsWith(QStringLiteral("\\\\")))
        return s.root.chopped(1);
    // The root already ends in its separator, or is a bare "C:", so nothing is added between: "/"
    // and "a/b" give "/a/b".
    return s.root + joined;
}

QString joinPath(PathStyle style, const QString &base, const QString &path)
{
    const Split s = split(style, path);
    // Any root, including "\" and "C:" on Windows, replaces the base instead of being joined to
    // it.
    if (!s.root.isEmpty())
        return normalisePath(style, path);
    // Example: base "/p/proj" and "../x" give "/p/proj/../x", normalised to "/p/x".
    return normalisePath(style, base + separatorOf(style) + path);
}

bool isInside(PathStyle style, const QString &root, const QString &path)
{
    const Split r = split(style, normalisePath(style, root));
    const Split p = split(style, normalisePath(style, path));
    const Qt::CaseSensitivity cs = style == PathStyle::windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Both sides are normalised first, so "/p/proj/../other" is compared as "/p/other". The roots
    // must match and the path needs at least the root's part count, then each root part must equal
    // the path's part at the same place.
    if (r.root.compare(p.root, cs) != 0 || p.parts.size() < r.parts.size())
        return false;
    for (qsizetype i = 0; i < r.parts.size(); ++i) {
        if (r.parts.at(i).compare(p.parts.at(i), cs) != 0)
            return false;
    }
    return true;
}

} // namespace varnel::platform
