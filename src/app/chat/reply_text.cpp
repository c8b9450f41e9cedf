#include "app/chat/reply_text.h"

#include <algorithm>
#include <utility>

namespace varnel {

ReplyText::ReplyText(const QString &text)
{
    if (!text.isEmpty())
        m_blocks.append(text);
    m_size = text.size();
}

QChar ReplyText::at(qsizetype index) const
{
    for (const QString &block : m_blocks) {
        if (index < block.size())
            return block.at(index);
        index -= block.size();
    }
    return {};
}

void ReplyText::append(QStringView piece)
{
    m_size += piece.size();
    while (!piece.isEmpty()) {
        if (m_blocks.isEmpty() || m_blocks.constLast().size() >= blockChars) {
            // A reply past its first block is a long one: the next blocks are made full size.
            const bool first = m_blocks.isEmpty();
            m_blocks.append(QString());
            if (!first)
                m_blocks.last().reserve(blockChars);
        }
        QString &last = m_blocks.last();
        qsizetype take = std::min(piece.size(), blockChars - last.size());
        // A block never ends between the two halves of a surrogate pair, so that each block is
        // whole text on its own (its UTF-8 is that of the text).
        if (take < piece.size() && piece.at(take - 1).isHighSurrogate() && --take == 0) {
            // One unit of room left, and a pair comes: the next block takes it.
            m_blocks.append(QString());
            m_blocks.last().reserve(blockChars);
            continue;
        }
        last.append(piece.first(take));
        piece = piece.sliced(take);
    }
}

void ReplyText::clear()
{
    m_blocks.clear();
    m_size = 0;
}

QString ReplyText::sliced(qsizetype from, qsizetype n) const
{
    from = std::clamp<qsizetype>(from, 0, m_size);
    n = std::clamp<qsizetype>(n, 0, m_size - from);
    QString out;
    if (n == 0)
        return out;
    out.reserve(n);
    qsizetype start = 0;
    for (const QString &block : m_blocks) {
        const qsizetype end = start + block.size();
        if (end > from && start < from + n) {
            const qsizetype a = std::max(from, start) - start;
            const qsizetype b = std::min(from + n, end) - start;
            out.append(QStringView(block).sliced(a, b - a));
        }
        start = end;
        if (start >= from + n)
            break;
    }
    return out;
}

QString ReplyText::toString() const
{
    if (m_blocks.size() == 1)
        return m_blocks.constFirst();
    return sliced(0);
}

QByteArray ReplyText::toUtf8() const
{
    QByteArray out;
    qsizetype bytes = 0;
    for (const QString &block : m_blocks)
        bytes += block.size();
    // Most replies are mostly ASCII: one byte a unit, and more only where it is not.
    out.reserve(bytes);
    for (const QString &block : m_blocks)
        out.append(QStringView(block).toUtf8());
    return out;
}

QString ReplyText::take()
{
    if (m_blocks.size() == 1) {
        QString only = std::move(m_blocks.first());
        clear();
        return only;
    }
    QString out;
    out.reserve(m_size);
    // Each block goes as soon as it is copied, unless another copy of the text still shares it.
    while (!m_blocks.isEmpty()) {
        out.append(m_blocks.constFirst());
        m_blocks.removeFirst();
    }
    clear();
    return out;
}

QStringList ReplyText::takeBlocks()
{
    QStringList blocks = std::exchange(m_blocks, {});
    m_size = 0;
    return blocks;
}

} // namespace varnel
