#include "core/text_growth.h"

#include "platform/large_pages.h"

#include <algorithm>

namespace varnel {

namespace {
// How much a large buffer grows at a time. Every new buffer is fresh memory, which the system must
// clear before it is written: the fewer times a long reply moves, the less of that it pays for.
// What is reserved and not yet written costs address space only.
constexpr qsizetype largeGrowth = 4;
} // namespace

void appendPieces(QString &text, const QStringList &pieces)
{
    qsizetype added = 0;
    for (const QString &piece : pieces)
        added += piece.size();
    if (added == 0)
        return;
    const qsizetype needed = text.size() + added;
    const bool mustGrow = needed > text.capacity() || !text.isDetached();
    if (mustGrow && needed * qsizetype(sizeof(QChar)) >= largeTextBytes / 2) {
        // A new buffer, told it is large before anything is written to it; the text so far is
        // copied into it once, and doubling keeps those copies to the text's own size in all. A
        // shared text that has room keeps its capacity: it is only copied, not grown.
        const qsizetype capacity
            = needed > text.capacity() ? std::max(needed, text.capacity() * largeGrowth) : text.capacity();
        QString grown;
        grown.reserve(capacity);
        platform::adviseLargePages(grown.constData(), std::size_t(grown.capacity()) * sizeof(QChar));
        grown.append(text);
        text = std::move(grown);
    }
    for (const QString &piece : pieces)
        text.append(piece);
}

} // namespace varnel
