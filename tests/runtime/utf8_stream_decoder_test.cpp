/*
 * Checks that Utf8StreamDecoder gives exactly what QString::fromUtf8 gives for the whole input,
 * including how it replaces broken sequences, when it is fed bytes in pieces through decode() and
 * closed with finish(). The first test tries every pair of cut points. The second shows that
 * decode() holds back a character left unfinished at the end, and only finish() emits it, as
 * replacement characters.
 */
#include "runtime/utf8_stream_decoder.h"

#include "runtime/parser_fixture_helpers.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// The bytes in three pieces, cut at first and at second (first <= second).
QString decodeInPieces(const QByteArray &bytes, qsizetype first, qsizetype second)
{
    // One decoder serves all three calls, so the bytes of a character split at a cut carry over
    // from one decode() to the next. An empty piece, when first equals second or a cut sits at an
    // end, must add nothing.
    Utf8StreamDecoder decoder;
    QString text = decoder.decode(bytes.first(first));
    text += decoder.decode(bytes.sliced(first, second - first));
    text += decoder.decode(bytes.sliced(second));
    return text + decoder.finish();
}

} // namespace

TEST(Utf8StreamDecoder, SameTextWhereverTheBytesAreCut)
{
    const QByteArray inputs[] = {
        QByteArray("plain ascii"),
        QStringLiteral("é ü — 😀 end").toUtf8(),
        QByteArray("bad \xff byte, cut \xe2\x82 sequence, lone \x80 continuation"),
        QByteArray("overlong \xc0\xaf and a lead \xf8 byte"),
        QByteArray("a lead cut short \xf0\x9f by a lead \xe2\x82\xac, one alone \xc3"),
    };
    // Two cuts anywhere, so a character may also come one byte a piece.
    for (const QByteArray &bytes : inputs) {
        // QString::fromUtf8 on the whole input is the reference, so the decoder must also match
        // its handling of invalid bytes.
        const QString whole = QString::fromUtf8(bytes);
        for (qsizetype first = 0; first <= bytes.size(); ++first) {
            // second starts at first, so n bytes give (n+1)(n+2)/2 cut pairs; the 11 bytes of
            // "plain ascii" give 12·13/2 = 78.
            for (qsizetype second = first; second <= bytes.size(); ++second)
                ASSERT_EQ(decodeInPieces(bytes, first, second), whole)
                    << bytes.toStdString() << " cut at " << first << " and " << second;
        }
    }
}

TEST(Utf8StreamDecoder, UnfinishedCharacterAtTheEndIsReplaced)
{
    Utf8StreamDecoder decoder;
    EXPECT_EQ(decoder.decode(QByteArray("ok \xf0\x9f")), QStringLiteral("ok "));
    const QString rest = decoder.finish();
    EXPECT_EQ(rest, QString::fromUtf8("\xf0\x9f"));
    EXPECT_FALSE(rest.isEmpty());
    EXPECT_EQ(rest.count(QChar::ReplacementCharacter), rest.size());
    // A second finish() returns empty because the first one already emitted and dropped the held
    // bytes.
    EXPECT_EQ(decoder.finish(), QString());
}
