#pragma once
// The text of a reply as it grows: a list of blocks, each never changed once full, so that a copy
// (the view's, a save's) shares them and costs nothing to take, and appending never moves what is
// there. Only the last block of the copy that grows is copied, and only when it is shared.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace varnel {

class ReplyText
{
public:
    // How many UTF-16 units a block holds at most.
    static constexpr qsizetype blockChars = qsizetype(1) << 18;

    ReplyText() = default;
    // A text of one block: the string itself, shared.
    explicit ReplyText(const QString &text);

    [[nodiscard]] qsizetype size() const { return m_size; }
    [[nodiscard]] bool isEmpty() const { return m_size == 0; }
    [[nodiscard]] const QList<QString> &blocks() const { return m_blocks; }

    // The unit at the index, which must be within the text.
    [[nodiscard]] QChar at(qsizetype index) const;

    void append(QStringView piece);
    void clear();

    // The units [from, size()), or [from, from + n), as one text.
    [[nodiscard]] QString sliced(qsizetype from) const { return sliced(from, m_size - from); }
    [[nodiscard]] QString sliced(qsizetype from, qsizetype n) const;
    // The whole text as one string: shared when it is one block, else a copy.
    [[nodiscard]] QString toString() const;
    // The whole text as UTF-8, converted block by block.
    [[nodiscard]] QByteArray toUtf8() const;
    // The whole text as one string, letting go of each block as soon as it is copied, so that the
    // text is not held twice over; this is empty afterwards.
    [[nodiscard]] QString take();
    // The blocks themselves, handed over; this is empty afterwards.
    [[nodiscard]] QStringList takeBlocks();

    friend bool operator==(const ReplyText &a, const ReplyText &b) { return a.toString() == b.toString(); }
    friend bool operator==(const ReplyText &a, const QString &b) { return a.size() == b.size() && a.toString() == b; }

private:
    QList<QString> m_blocks;
    qsizetype m_size = 0;
};

} // namespace varnel
