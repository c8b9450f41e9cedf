// Scrolling a chat of 10,000 messages from its newest message to its oldest in the real message
// list, drawn in a real window, a step of 240 pixels a frame (a quick turn of the wheel). The chat
// is a mix of what a long session holds: the user's short messages, replies of about 1,000
// characters with a table of 12 rows, short replies, and every 500th reply 20,000 characters with
// 10 tables. Each frame is timed from the scroll step to the drawn picture (the rows that come into
// sight made and rendered, the scene painted; by Qt's software renderer on the offscreen platform).
// Counters: the frames, the longest, the median, the 90th and 99th percentiles, and how many took
// over 16.7 ms (a missed frame at 60 Hz) and over 50 ms (a stutter the user feels); against the
// baseline of a frame with no scroll step, drawn the same way (the window's own cost).
//
// VARNEL_BENCH_TRACE=1 prints each frame over 30 ms, split into the scroll step (the rows that come
// into sight made and rendered), the event loop's turn (the rows that left deleted, the work put off
// to the loop, the window's own frame) and the frame drawn here, with the rows made (kind:length).
// VARNEL_BENCH_MESSAGES=n scrolls a chat of n messages instead, for a quicker look.

#include "view_bench_window.h"

#include "app/chat/chat_state.h"
#include "ui/chat/message_list_model.h"

#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using view_bench::BenchWindow;
using view_bench::millisecondsOf;

namespace {

const int chatLength = qEnvironmentVariableIsSet("VARNEL_BENCH_MESSAGES")
    ? qEnvironmentVariableIntValue("VARNEL_BENCH_MESSAGES")
    : 10'000;
const bool tracing = qEnvironmentVariableIntValue("VARNEL_BENCH_TRACE") != 0;
constexpr double tracedFromMs = 30;
constexpr qreal stepPixels = 240;

QString tableOf(int rows, int seed)
{
    QString table = u"| File | Change | Lines |\n|:-----|:------:|------:|\n"_s;
    for (int row = 0; row < rows; ++row)
        table += u"| src/ui/chat/message_part_%1.cpp | %2 | %3 |\n"_s.arg(seed * 100 + row)
                     .arg(row % 2 ? u"edit"_s : u"new"_s)
                     .arg(row * 9 + 3);
    return table;
}

// About 1,000 characters: a heading, a paragraph, a table of 12 rows and a closing paragraph.
QString tableReply(int seed)
{
    return u"## Step %1\n\nThe message list now keeps **rows by id**, so older pages go in above the old top, "
           u"and the live row grows by appends:\n\n"_s.arg(seed)
        + tableOf(12, seed)
        + u"\nRun `ctest -R MessageList` to see them pass: the paging tests cover the older pages, and the live "
          u"row keeps its place."_s;
}

// About 20,000 characters: ten sections, each with a table and a few paragraphs.
QString longReply(int seed)
{
    QString text;
    for (int part = 0; part < 10; ++part) {
        text += u"### Part %1\n\n"_s.arg(part);
        for (int paragraph = 0; paragraph < 3; ++paragraph)
            text += u"What this part of the change does, why it was needed and what it leaves for later, "
                    u"with `code` and *emphasis* here and there, as an agent writes when it explains a "
                    u"long piece of work to the person who asked for it.\n\n"_s;
        text += tableOf(12, seed + part) + u'\n';
    }
    return text;
}

ChatState longChat()
{
    ChatState state;
    state.sessionId = u"chat"_s;
    const qint64 start = QDateTime::currentSecsSinceEpoch() - chatLength * 60;
    for (int i = 0; i < chatLength; ++i) {
        ChatMessage message;
        message.id = u"m%1"_s.arg(i);
        message.sessionId = state.sessionId;
        message.seq = i + 1;
        message.createdAt = start + i * 60;
        if (i % 2 == 0) {
            message.role = MessageRole::user;
            message.content = u"Message %1: go on with the next step, and keep the tests green."_s.arg(i);
        } else {
            message.role = MessageRole::assistant;
            message.providerId = u"claude"_s;
            const int reply = i / 2;
            message.content = reply % 500 == 250 ? longReply(reply)
                : reply % 5 == 0                 ? u"Done: the step is in, and every test passes."_s
                                                 : tableReply(reply);
        }
        state.messages.append(message);
    }
    return state;
}

const QByteArray listQml = R"(
import QtQuick
import Varnel
Rectangle {
    property alias rows: list.messages
    color: Theme.background
    MessageList { id: list; objectName: "list"; anchors.fill: parent; messages: rows }
}
)";

// What the window does between two steps, as its event loop would: the rows that left are deleted,
// the work put off to the loop runs (a body's decorations, the next piece of a long text), then
// the frame is drawn.
void nextFrame(BenchWindow &shown)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    shown.drawFrame();
}

// One frame of the scroll, timed in its parts; printed when it took long.
struct TracedFrame {
    double scroll = 0;
    double loop = 0;
    double draw = 0;
    QString made;
};

TracedFrame tracedStep(BenchWindow &shown, QQuickItem *view, qreal to)
{
    auto *rows = qvariant_cast<QQuickItem *>(view->property("contentItem"));
    const QList<QQuickItem *> before = rows->childItems();
    TracedFrame frame;
    frame.scroll = millisecondsOf([&] { view->setProperty("contentY", to); });
    frame.loop = millisecondsOf([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    });
    frame.draw = millisecondsOf([&] { shown.drawFrame(); });
    const QList<QQuickItem *> after = rows->childItems();
    for (QQuickItem *row : after) {
        const QString kind = row->property("kind").toString();
        if (!before.contains(row) && !kind.isEmpty())
            frame.made += u" %1:%2"_s.arg(kind).arg(row->property("content").toString().size());
    }
    return frame;
}

double percentile(std::vector<double> sorted, double share)
{
    if (sorted.empty())
        return 0;
    const auto at = std::min(sorted.size() - 1, size_t(share * double(sorted.size())));
    return sorted[at];
}

void BM_ScrollThroughTheChat(benchmark::State &state)
{
    const ChatState chat = longChat();
    MessageListModel model;
    model.showState(chat);
    BenchWindow shown(listQml, {{u"rows"_s, QVariant::fromValue(&model)}});
    auto *view = qvariant_cast<QQuickItem *>(shown.item("list")->property("view"));
    if (!view)
        qFatal("message_scroll_view_bench: no list view");
    shown.drawFrame();

    std::vector<double> frames;
    double idleMs = 0;
    int idleFrames = 0;
    for (auto _ : state) {
        frames.clear();
        view->setProperty("contentY", view->property("originY").toReal() + view->property("contentHeight").toReal());
        shown.drawFrame();
        // Up from the newest message until the oldest one is in sight and the list stops.
        for (;;) {
            const qreal before = view->property("contentY").toReal();
            if (view->property("atYBeginning").toBool())
                break;
            if (tracing) {
                const TracedFrame traced = tracedStep(shown, view, before - stepPixels);
                frames.push_back(traced.scroll + traced.loop + traced.draw);
                if (frames.back() > tracedFromMs)
                    fprintf(stderr, "frame %zu: %.1f ms (scroll %.1f, loop %.1f, draw %.1f), made%s\n", frames.size(),
                        frames.back(), traced.scroll, traced.loop, traced.draw, qPrintable(traced.made));
            } else {
                frames.push_back(millisecondsOf([&] {
                    view->setProperty("contentY", before - stepPixels);
                    nextFrame(shown);
                }));
            }
            if (view->property("contentY").toReal() >= before)
                break;
            // Now and then, a frame with nothing new to show: what the window costs by itself.
            if (frames.size() % 64 == 0) {
                idleMs += millisecondsOf([&] {
                    shown.root->update();
                    nextFrame(shown);
                });
                ++idleFrames;
            }
        }
        state.SetIterationTime(std::accumulate(frames.begin(), frames.end(), 0.0) / 1e3);
    }
    std::sort(frames.begin(), frames.end());
    state.counters["frames"] = double(frames.size());
    state.counters["longest_ms"] = frames.empty() ? 0 : frames.back();
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p90_ms"] = percentile(frames, 0.9);
    state.counters["p99_ms"] = percentile(frames, 0.99);
    state.counters["over_16ms"]
        = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.7; }));
    state.counters["over_50ms"]
        = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 50; }));
    state.counters["idle_frame_ms"] = idleFrames > 0 ? idleMs / idleFrames : 0.0;
    state.SetLabel(std::to_string(model.rowCount()) + " rows");
}

} // namespace

BENCHMARK(BM_ScrollThroughTheChat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
