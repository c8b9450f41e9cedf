#include "platform/text_growth.h"

#include "platform/large_pages.h"

#include <algorithm>

namespace varnel {

namespace {
// How much a large buffer grows at a time. Every new buffer is fresh memory, which the system must
// clear before it is written: the fewer times a long reply moves, the less of that it pays for.
// What is reserved and not yet written costs address space only.
constexpr qsizetype largeGrowth = 4;
} // namespace

CharSpan memoryToPrepare(qsizetype size, qsizetype capacity, qsizetype prepared)
{
    constexpr qsizetype ahead = preparedAheadBytes / qsizetype(sizeof(QChar));
    if (capacity * qsizetype(sizeof(QChar)) < largeTextBytes)
        return {};
    // What the text already fills was made by writing it.
    const qsizetype from = std::max(prepared, size);
    if (from >= capacity || from - size > ahead / 2)
        return {};
    return {from, std::min(capacity, size + ahead)};
}

void appendPieces(QString &text, const QStringList &pieces, PreparedMemory *prepared)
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
    if (!prepared)
        return;
    if (prepared->buffer != text.constData())
        *prepared = {text.constData(), 0};
    const CharSpan span = memoryToPrepare(text.size(), text.capacity(), prepared->upTo);
    if (span.from == span.to)
        return;
    platform::prepareMemorySoon(text.constData() + span.from, std::size_t(span.to - span.from) * sizeof(QChar));
    prepared->upTo = span.to;
}

} // namespace varnel
