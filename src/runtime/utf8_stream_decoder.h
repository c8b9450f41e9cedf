#pragma once
// Decodes a byte stream that arrives in pieces as UTF-8, replacing malformed bytes, so that a
// character split across two pieces still comes out whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace varnel {

class Utf8StreamDecoder
{
public:
    // The text of the piece; an unfinished character at its end waits for the next piece.
    [[nodiscard]] QString decode(QByteArrayView piece);
    // What is still held at the end of the stream (an unfinished character becomes U+FFFD).
    [[nodiscard]] QString finish();

private:
    QByteArray m_held;
};

} // namespace varnel
