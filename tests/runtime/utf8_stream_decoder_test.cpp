#include "runtime/utf8_stream_decoder.h"

#include "runtime/parser_fixture_helpers.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

QString decodeInPieces(const QByteArray &bytes, qsizetype cut)
{
    Utf8StreamDecoder decoder;
    QString text = decoder.decode(bytes.first(cut));
    text += decoder.decode(bytes.sliced(cut));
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
    };
    for (const QByteArray &bytes : inputs) {
        const QString whole = QString::fromUtf8(bytes);
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut)
            ASSERT_EQ(decodeInPieces(bytes, cut), whole) << bytes.toStdString() << " cut at " << cut;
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
    EXPECT_EQ(decoder.finish(), QString());
}
