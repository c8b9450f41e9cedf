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

} // namespace

QString Utf8StreamDecoder::decode(QByteArrayView piece)
{
    QByteArray bytes = std::exchange(m_held, QByteArray());
    bytes.append(piece);
    const qsizetype unfinished = unfinishedStart(bytes);
    if (unfinished >= 0) {
        m_held = bytes.sliced(unfinished);
        bytes.truncate(unfinished);
    }
    return decodeWhole(bytes);
}

QString Utf8StreamDecoder::finish()
{
    return decodeWhole(std::exchange(m_held, QByteArray()));
}

} // namespace varnel
