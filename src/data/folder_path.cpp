/*
 * Splits a path into a root and its segments by the chosen style, then rebuilds it lexically.
 * normalize drops "." segments, resolves ".." against the segments kept so far and rejoins them
 * with the style's separator. baseName reuses the same split to pick the last segment.
 */
#include "data/folder_path.h"

#include <QStringList>

namespace varnel::folder_path {

using namespace Qt::StringLiterals;

namespace {
struct Parts {
    QString root; // "", "/", "\", "C:\", "C:" or "\\server\share\"
    QStringList segments;
};

Parts split(platform::PathStyle style, QString path)
{
    Parts parts;
    if (style == platform::PathStyle::windows) {
        path.replace(u'/', u'\\');
        if (path.startsWith(u"\\\\"_s)) {
            // \\server\share is the root of a network path.
            const QStringList pieces = path.mid(2).split(u'\\', Qt::SkipEmptyParts);
            // The trailing backslash is added only when something follows the share. So
            // "\\server\share\a" gives root "\\server\share\" and segment "a", while
            // "\\server\share\" gives root "\\server\share".
            parts.root = u"\\\\"_s + pieces.mid(0, 2).join(u'\\') + (pieces.size() > 2 ? u"\\"_s : QString());
            path = pieces.mid(2).join(u'\\');
        } else if (path.size() >= 2 && path[1] == u':' && path[0].isLetter()) {
            // "C:\x" is rooted at "C:\", while "C:x" keeps the drive-relative root "C:" with
            // segment "x".
            const bool absolute = path.size() > 2 && path[2] == u'\\';
            parts.root = path.left(2) + (absolute ? u"\\"_s : QString());
            path = path.mid(absolute ? 3 : 2);
        } else if (path.startsWith(u'\\')) {
            parts.root = u"\\"_s;
        }
        parts.segments = path.split(u'\\', Qt::SkipEmptyParts);
    } else {
        if (path.startsWith(u'/'))
            parts.root = u"/"_s;
        parts.segments = path.split(u'/', Qt::SkipEmptyParts);
    }
    return parts;
}
} // namespace

QString normalize(platform::PathStyle style, const QString &path)
{
    const Parts parts = split(style, path);
    QStringList kept;
    for (const QString &segment : parts.segments) {
        if (segment == u"."_s)
            continue;
        if (segment == u".."_s) {
            // Trace: relative "a/../../b" keeps "../b", while rooted "/../b" becomes "/b".
            if (!kept.isEmpty() && kept.last() != u".."_s)
                kept.removeLast();
            else if (parts.root.isEmpty())
                kept << segment; // a relative path may climb; a rooted one stops at its root
            continue;
        }
        kept << segment;
    }
    const QChar separator = style == platform::PathStyle::windows ? u'\\' : u'/';
    QString result = parts.root + kept.join(separator);
    // A relative path that cancels out, such as "a/..", yields "." rather than an empty string.
    return result.isEmpty() ? u"."_s : result;
}

QString baseName(platform::PathStyle style, const QString &normalized)
{
    const Parts parts = split(style, normalized);
    return parts.segments.isEmpty() ? normalized : parts.segments.last();
}

} // namespace varnel::folder_path
