#include "runtime/utf8_stream_decoder.h"

#include <QStringDecoder>

namespace varnel {

namespace {

QString decodeWhole(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// Where the last character starts when its bytes have not all arrived, or -1.
qsizetype unfinishedStart(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype back = 1; back <= 4 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: its lead is further back
        const qsizetype length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return back < length && byte < 0xF8 ? size - back : -1;
    }
    return -1;
}

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How many bytes the character a lead byte starts takes.
qsizetype sequenceLength(char lead)
{
    const auto byte = static_cast<unsigned char>(lead);
    return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
}

} // namespace

QString Utf8StreamDecoder::decode(QByteArrayView piece)
{
    // The piece is decoded where it lies; only a character cut at either end is copied.
    QString first;
    if (!m_held.isEmpty()) {
        const qsizetype needed = sequenceLength(m_held.front()) - m_held.size();
        qsizetype taken = 0;
        while (taken < needed && taken < piece.size() && isContinuation(piece[taken]))
            ++taken;
        m_held.append(piece.first(taken));
        piece = piece.sliced(taken);
        if (taken < needed && piece.isEmpty())
            return {}; // the character is still unfinished
        first = decodeWhole(std::exchange(m_held, QByteArray()));
    }
    const qsizetype unfinished = unfinishedStart(piece);
    if (unfinished >= 0) {
        m_held = piece.sliced(unfinished).toByteArray();
        piece = piece.first(unfinished);
    }
    if (first.isEmpty())
        return decodeWhole(piece);
    return first + decodeWhole(piece);
}

QString Utf8StreamDecoder::finish()
{
    return decodeWhole(std::exchange(m_held, QByteArray()));
}

} // namespace varnel
