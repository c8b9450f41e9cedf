// The live reply's row at one flush: what arrived in 60 ms appended to a reply of 10 KB, 100 KB
// and 1 MB and laid out, against laying out the same shown text from scratch. A flush should
// cost about the same at every length; building from scratch grows with the text (up to the
// 60,000 units that a live row shows). Measured in a bare document, and in the real view: the
// live row of the message list (its TextEdit, bindings and all) at the bottom of a list that runs
// upwards, in a window, where a flush is what the list's model does at a flush, then the frame
// that shows it (laid out, drawn and read back). Beside it, the other body at any length: a
// finished reply of 1 MB shown whole by "Show the full message".

#include "view_bench_window.h"

#include "ui/chat/live_reply_feed.h"
#include "ui/chat/message_body_rules.h"
#include "ui/chat/plain_body_document.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace varnel;
using view_bench::BenchWindow;
using view_bench::millisecondsOf;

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

// The live row as the message list shows it, fed as the list's model feeds it: in a list that runs
// upwards and clips to its bounds, the row's newest lines at the bottom of the window, 712 pixels
// wide as in a window of 1280.
const QByteArray liveRowQml = R"(
import QtQuick
import Varnel
Rectangle {
    id: page
    required property LiveReplyFeed feed
    property int length: 0
    color: Theme.background
    ListView {
        anchors.fill: parent
        verticalLayoutDirection: ListView.BottomToTop
        clip: true
        topMargin: 24
        bottomMargin: 12
        model: 1
        delegate: Item {
            width: ListView.view.width
            height: row.height
            AgentMessage {
                id: row
                objectName: "row"
                x: 284
                width: 712
                providerId: "claude"
                agentLabel: "Claude Code"
                modelName: "claude-sonnet-4-5"
                time: "12:00"
                live: true
                liveFeed: page.feed
                liveLength: page.length
            }
        }
    }
}
)";

struct LiveView {
    explicit LiveView(const QString &reply)
        : text(reply)
        , window(liveRowQml, {{QStringLiteral("feed"), QVariant::fromValue(&feed)}})
    {
        feed.setSource([this]() -> const QString & { return text; });
        flush();
        window.drawFrame();
        text.reserve(text.size() + 64 * flushChunk);
    }
    // What the list's model does at a flush: the text to the body, then the row's length.
    void flush()
    {
        feed.announce();
        window.root->setProperty("length", int(text.size()));
    }
    QString text;
    LiveReplyFeed feed;
    BenchWindow window;
};

// Counters: flush_ms, what the flush costs on the UI thread (the body, the TextEdit and the
// bindings), and frame_ms, the frame that shows it.
void BM_LiveFlushInView(benchmark::State &state)
{
    const QString base = replyOf(state.range(0));
    const QString piece = chunk();
    auto view = std::make_unique<LiveView>(base);
    int flushes = 0;
    double flushMs = 0;
    double frameMs = 0;
    for (auto _ : state) {
        view->text += piece;
        const double flush = millisecondsOf([&] { view->flush(); });
        const double frame = millisecondsOf([&] { view->window.drawFrame(); });
        flushMs += flush;
        frameMs += frame;
        state.SetIterationTime((flush + frame) / 1e3);
        if (++flushes % 40 == 0) {
            state.PauseTiming();
            view = std::make_unique<LiveView>(base);
            state.ResumeTiming();
        }
    }
    const double n = double(state.iterations());
    state.counters["flush_ms"] = flushMs / n;
    state.counters["frame_ms"] = frameMs / n;
}

// The frame alone, with nothing changed: what every frame of the window costs here.
void BM_FrameAloneInView(benchmark::State &state)
{
    LiveView view(replyOf(10'000));
    for (auto _ : state) {
        const double frame = millisecondsOf([&] { view.window.drawFrame(); });
        state.SetIterationTime(frame / 1e3);
    }
}

// A finished reply of 1 MB in the list, cut behind its button, then shown whole as "Show the full
// message" shows it. Counters: to_first_frame_ms, from the press to the first frame after it;
// longest_step_ms, the longest turn of the event loop with its frame while the rest goes in;
// filled_ms and fill_frames, until all of it is in; scroll_frame_ms, a frame of a scroll step of
// 400 pixels through it afterwards; rss_growth_mb and rss_peak_growth_mb, resident memory after
// the fill and at its highest, against before the press.
const QByteArray wholeReplyQml = R"(
import QtQuick
import Varnel
Rectangle {
    id: page
    required property string reply
    property bool expanded: false
    color: Theme.background
    ListView {
        objectName: "list"
        anchors.fill: parent
        verticalLayoutDirection: ListView.BottomToTop
        clip: true
        topMargin: 24
        bottomMargin: 12
        model: 1
        delegate: Item {
            width: ListView.view.width
            height: body.height
            MessageBody {
                id: body
                objectName: "body"
                x: 284
                width: 712
                height: implicitHeight
                text: page.reply
                markdown: true
                expanded: page.expanded
            }
        }
    }
}
)";

// A figure of the process's status in /proc (Linux), in megabytes; -1 where there is none.
double statusMegabytes(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

// The highest resident memory counts from now on (Linux).
void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

template<typename T>
T *findUnder(QQuickItem *root, const char *className)
{
    for (QObject *child : root->children()) {
        if (child->inherits(className))
            return static_cast<T *>(child);
    }
    for (QQuickItem *item : root->childItems()) {
        if (T *found = findUnder<T>(item, className))
            return found;
    }
    return nullptr;
}

void BM_ShowWholeReplyInView(benchmark::State &state)
{
    QString huge;
    for (int line = 0; huge.size() < state.range(0); ++line)
        huge += QStringLiteral("Line %1 of a build log that an agent pasted whole into its answer.\n").arg(line);
    double firstFrame = 0;
    double longestStep = 0;
    double filled = 0;
    double frames = 0;
    double scrollFrame = 0;
    double rssGrowth = 0;
    double peakGrowth = 0;
    for (auto _ : state) {
        BenchWindow window(wholeReplyQml, {{QStringLiteral("reply"), huge}});
        auto *view = findUnder<QObject>(window.root.get(), "varnel::MessageBodyView");
        auto *list = findUnder<QQuickItem>(window.root.get(), "QQuickListView");
        if (!view || !list) {
            state.SkipWithError("no body in the list");
            return;
        }
        window.drawFrame();
        resetPeakMemory();
        const double before = statusMegabytes("VmRSS");
        QElapsedTimer clock;
        clock.start();
        window.root->setProperty("expanded", true);
        window.drawFrame();
        firstFrame += double(clock.nsecsElapsed()) / 1e6;
        int steps = 1;
        double longest = 0;
        while (view->property("filling").toBool()) {
            longest = std::max(longest, millisecondsOf([&] {
                QCoreApplication::processEvents();
                window.drawFrame();
            }));
            ++steps;
        }
        filled += double(clock.nsecsElapsed()) / 1e6;
        longestStep += longest;
        frames += steps;
        rssGrowth += statusMegabytes("VmRSS") - before;
        peakGrowth += statusMegabytes("VmHWM") - before;
        constexpr int scrollSteps = 20;
        double scrolled = 0;
        for (int i = 0; i < scrollSteps; ++i) {
            list->setProperty("contentY", list->property("contentY").toReal() - 400);
            scrolled += millisecondsOf([&] { window.drawFrame(); });
        }
        scrollFrame += scrolled / scrollSteps;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    const double n = double(state.iterations());
    state.counters["to_first_frame_ms"] = firstFrame / n;
    state.counters["longest_step_ms"] = longestStep / n;
    state.counters["filled_ms"] = filled / n;
    state.counters["fill_frames"] = frames / n;
    state.counters["scroll_frame_ms"] = scrollFrame / n;
    state.counters["rss_growth_mb"] = rssGrowth / n;
    state.counters["rss_peak_growth_mb"] = peakGrowth / n;
}

} // namespace

BENCHMARK(BM_LiveFlushInView)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameAloneInView)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShowWholeReplyInView)->Arg(1'000'000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveFlush)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildOnce)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
