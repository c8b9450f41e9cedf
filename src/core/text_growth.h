#pragma once
// Appending to a text that only grows, such as a streaming reply: the buffer grows by doubling,
// and once it is large it is made anew as a large buffer (see platform/large_pages.h), so that
// filling it costs what the text takes and not a page fault per 4 KB on top.

#include <QString>
#include <QStringList>

namespace varnel {

// From this size on (in bytes) a text's buffer is made as a large buffer.
inline constexpr qsizetype largeTextBytes = qsizetype(4) << 20;

// Appends the pieces, in order. A text shared with another holder is copied first, as any append
// does; the other holder keeps what it had.
void appendPieces(QString &text, const QStringList &pieces);

} // namespace varnel
