// The live reply's row at one flush: what arrived in 60 ms appended to a reply of 10 KB, 100 KB
// and 1 MB and laid out, against laying out the same shown text from scratch. A flush should
// cost about the same at every length; building from scratch grows with the text (up to the
// 60,000 units that a live row shows).

#include "ui/chat/message_body_rules.h"
#include "ui/chat/plain_body_document.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace varnel;

namespace {

constexpr int rowWidth = 712;
// About what a fast agent writes in 60 ms.
constexpr int flushChunk = 240;

QString replyOf(qsizetype length)
{
    QString text;
    text.reserve(length + 100);
    for (int line = 0; text.size() < length; ++line)
        text += QStringLiteral("Line %1 of the reply, with ordinary words in it and a path src/ui/views/x.cpp.\n")
                    .arg(line);
    text.truncate(length);
    return text;
}

QString chunk()
{
    QString text = QStringLiteral("more words arriving from the agent, ");
    while (text.size() < flushChunk)
        text += QStringLiteral("and more, ");
    text.truncate(flushChunk - 1);
    return text + u'\n';
}

void layOut(QTextDocument &document)
{
    benchmark::DoNotOptimize(document.documentLayout()->documentSize());
}

struct LiveRow {
    explicit LiveRow(const QString &reply)
        : body(&document)
        , text(reply)
    {
        document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        document.setTextWidth(rowWidth);
        QTextBlockFormat format;
        format.setLineHeight(160, QTextBlockFormat::ProportionalHeight);
        body.setBlockFormat(format);
        body.showLive(text);
        layOut(document);
        // The controller's buffer has room to grow; the copy of the reply here gets the same.
        text.reserve(text.size() + 64 * flushChunk);
    }
    QTextDocument document;
    PlainBodyDocument body;
    QString text;
};

void BM_LiveFlush(benchmark::State &state)
{
    const QString base = replyOf(state.range(0));
    const QString piece = chunk();
    auto row = std::make_unique<LiveRow>(base);
    int flushes = 0;
    for (auto _ : state) {
        row->text += piece;
        row->body.showLive(row->text);
        layOut(row->document);
        if (row->body.lastWasRebuild())
            state.SkipWithError("a flush laid the whole reply out again");
        // Every so often the reply starts again at its length, so all flushes measure one length
        // (and each measures its share of the occasional cut at the front).
        if (++flushes % 40 == 0) {
            state.PauseTiming();
            row = std::make_unique<LiveRow>(base);
            state.ResumeTiming();
        }
    }
    state.SetLabel(QStringLiteral("%1 units shown").arg(row->document.characterCount()).toStdString());
}

void BM_BuildOnce(benchmark::State &state)
{
    const QString reply = replyOf(state.range(0)) + chunk();
    for (auto _ : state) {
        LiveRow row(reply);
        benchmark::DoNotOptimize(row.document.characterCount());
    }
}

} // namespace

BENCHMARK(BM_LiveFlush)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildOnce)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
