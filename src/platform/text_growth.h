#pragma once
// Appending to a text that only grows, such as a streaming reply: the buffer grows by doubling,
// and once it is large it is made anew as a large buffer (see platform/large_pages.h), so that
// filling it costs what the text takes and not a page fault per 4 KB on top.

#include <QString>
#include <QStringList>

namespace varnel {

// From this size on (in bytes) a text's buffer is made as a large buffer.
inline constexpr qsizetype largeTextBytes = qsizetype(4) << 20;

// How far ahead of a large text's end its buffer's memory is made ready on another thread (see
// platform::prepareMemorySoon), in bytes; asked for again once less than half of it is left.
inline constexpr qsizetype preparedAheadBytes = qsizetype(32) << 20;

// What has been asked for one growing text's buffer: which buffer, and up to which character.
struct PreparedMemory {
    const void *buffer = nullptr;
    qsizetype upTo = 0;
};

// The characters [from, to) of a buffer to make ready next, for a text of `size` characters in a
// buffer of `capacity`, `prepared` of them asked for already; from == to when nothing is due.
struct CharSpan {
    qsizetype from = 0;
    qsizetype to = 0;
    bool operator==(const CharSpan &) const = default;
};
[[nodiscard]] CharSpan memoryToPrepare(qsizetype size, qsizetype capacity, qsizetype prepared);

// Appends the pieces, in order. A text shared with another holder is copied first, as any append
// does; the other holder keeps what it had. With `prepared`, a large text's buffer is made ready
// ahead of its end on another thread, so the appends that follow do not wait for fresh memory.
void appendPieces(QString &text, const QStringList &pieces, PreparedMemory *prepared = nullptr);

} // namespace varnel
