// A finished agent reply rendered as markdown into the real view: the body of a reply in a window
// (its TextEdit, bindings and all), given the reply's text as the message list gives it, then the
// frames that show it. A body whose rendering takes longer than a frame goes in by steps, one every
// few milliseconds with a frame drawn between them, until all of it is in. Two replies: 942
// characters with one table of 12 rows, and 40,000 characters (the most that is rendered as
// markdown) with 92 tables; each against the same text shown as plain text in the same view, in
// the same run. The time is from the text given to the frame that shows all of it (whole_ms), the
// waits between the steps included. Counters, of the first frame: render_ms, the text into the
// view on the UI thread (parse, document, layout); sync_ms, the frame's own work for it (the text
// view's scene nodes); paint_ms, the scene painted (by Qt's software renderer on the offscreen
// platform, by the graphics card in the app); frame_ms, the whole frame with its read-back;
// view_ms = render_ms + sync_ms, what the UI thread spends before the picture is drawn; and
// to_plain, view_ms over the plain text's. Of all of it: steps, the steps after the first;
// all_render_ms, every step's work; longest_step_ms, the longest of them.

#include "view_bench_window.h"

#include "ui/chat/message_body_rules.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using view_bench::BenchWindow;
using view_bench::millisecondsOf;

namespace {

QString tableOf(int rows, int seed)
{
    QString table = u"| File | Change | Lines |\n|:-----|:------:|------:|\n"_s;
    for (int row = 0; row < rows; ++row)
        table += u"| src/ui/chat/part_%1.cpp | %2 | %3 |\n"_s.arg(seed * 100 + row)
                     .arg(row % 2 ? u"edit"_s : u"new"_s)
                     .arg(row * 7);
    return table;
}

// 942 characters: a heading, a paragraph, a table of 12 rows and a closing paragraph.
QString tableReply()
{
    QString text
        = u"## What changed\n\nThe message list now keeps **rows by id**, so older pages go in above the old "
          u"top, and the live row grows by appends:\n\n| File | Change | Lines |\n|:-----|:------:|------:|\n"_s;
    for (int row = 0; row < 12; ++row)
        text += u"| src/ui/chat/message_part_%1.cpp | %2 | %3 |\n"_s.arg(100 + row)
                    .arg(row % 2 ? u"edit"_s : u"new"_s)
                    .arg(row * 9 + 3);
    text += u"\nRun `ctest -R MessageList` to see them pass: the paging tests cover the older pages, and the live "
            u"row keeps its place while the older pages come in above it, page by page."_s;
    if (text.size() != 942)
        qFatal("the table reply has %d characters, not 942", int(text.size()));
    return text;
}

// 40,000 characters with 92 tables, each after a heading and a paragraph.
QString manyTablesReply()
{
    QString text;
    for (int i = 0; i < 92; ++i) {
        text += u"### Part %1\n\nWhat the step does, with `code` and *emphasis* in it.\n\n"_s.arg(i);
        text += tableOf(4, i);
        text += u'\n';
    }
    while (text.size() < varnel::bodyMarkdownLimit)
        text += u"More words."_s;
    text.truncate(varnel::bodyMarkdownLimit);
    return text;
}

const QByteArray bodyQml = R"(
import QtQuick
import Varnel
Rectangle {
    id: page
    property alias text: body.text
    property alias markdown: body.markdown
    color: Theme.background
    Flickable {
        anchors.fill: parent
        // As the message list does: the text view then draws only what is in sight of it.
        clip: true
        contentHeight: body.height
        MessageBody {
            id: body
            x: 284
            width: 712
            markdown: true
        }
    }
}
)";

struct Costs {
    double render = 0;
    double sync = 0;
    double paint = 0;
    double frame = 0;
    // Until the frame that shows all of the text.
    double whole = 0;
    int steps = 0;
    double allRender = 0;
    double longestStep = 0;
};

// One showing of the text: into the view, then the frame, split where the window says it
// synchronises and renders; then, while the body still puts its text in, its steps, each followed
// by the frame that shows it.
Costs show(BenchWindow &window, const QString &text)
{
    QElapsedTimer clock;
    clock.start();
    qint64 syncEnd = 0;
    qint64 paintStart = 0;
    qint64 paintEnd = 0;
    const auto synced
        = QObject::connect(&window.window, &QQuickWindow::afterSynchronizing, [&] { syncEnd = clock.nsecsElapsed(); });
    const auto painting
        = QObject::connect(&window.window, &QQuickWindow::beforeRendering, [&] { paintStart = clock.nsecsElapsed(); });
    const auto painted
        = QObject::connect(&window.window, &QQuickWindow::afterRendering, [&] { paintEnd = clock.nsecsElapsed(); });
    QObject *view = window.root->findChild<QObject *>(QStringLiteral("bodyView"));
    if (!view)
        qFatal("markdown_view_bench: the body has no view");
    Costs costs;
    costs.render = millisecondsOf([&] { window.root->setProperty("text", text); });
    const qint64 frameStart = clock.nsecsElapsed();
    costs.frame = millisecondsOf([&] { window.drawFrame(); });
    costs.sync = double(syncEnd - frameStart) / 1e6;
    costs.paint = double(paintEnd - paintStart) / 1e6;
    QObject::disconnect(synced);
    QObject::disconnect(painting);
    QObject::disconnect(painted);
    double rendered = view->property("renderMs").toDouble();
    costs.longestStep = rendered;
    while (view->property("filling").toBool()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double now = view->property("renderMs").toDouble();
        if (now > rendered) {
            ++costs.steps;
            costs.longestStep = std::max(costs.longestStep, now - rendered);
            rendered = now;
            window.drawFrame();
        }
    }
    costs.allRender = view->property("renderMs").toDouble();
    costs.whole = double(clock.nsecsElapsed()) / 1e6;
    return costs;
}

void measure(benchmark::State &state, const QString &reply)
{
    BenchWindow markdown(bodyQml);
    BenchWindow plain(bodyQml);
    plain.root->setProperty("markdown", false);
    Costs sum;
    double plainViewMs = 0;
    for (auto _ : state) {
        // A finished reply goes into a body of its own, whose document is empty: the body is
        // emptied and drawn so before each showing, outside the measure.
        state.PauseTiming();
        for (BenchWindow *window : {&markdown, &plain}) {
            window->root->setProperty("text", QString());
            window->drawFrame();
        }
        const Costs baseline = show(plain, reply);
        plainViewMs += baseline.render + baseline.sync;
        state.ResumeTiming();
        const Costs costs = show(markdown, reply);
        sum.render += costs.render;
        sum.sync += costs.sync;
        sum.paint += costs.paint;
        sum.frame += costs.frame;
        sum.whole += costs.whole;
        sum.steps += costs.steps;
        sum.allRender += costs.allRender;
        sum.longestStep = std::max(sum.longestStep, costs.longestStep);
        state.SetIterationTime(costs.whole / 1e3);
    }
    const double n = double(state.iterations());
    state.counters["render_ms"] = sum.render / n;
    state.counters["sync_ms"] = sum.sync / n;
    state.counters["paint_ms"] = sum.paint / n;
    state.counters["frame_ms"] = sum.frame / n;
    state.counters["view_ms"] = (sum.render + sum.sync) / n;
    state.counters["plain_view_ms"] = plainViewMs / n;
    state.counters["to_plain"] = plainViewMs > 0 ? (sum.render + sum.sync) / plainViewMs : 0.0;
    state.counters["whole_ms"] = sum.whole / n;
    state.counters["steps"] = sum.steps / n;
    state.counters["all_render_ms"] = sum.allRender / n;
    state.counters["longest_step_ms"] = sum.longestStep;
    state.SetLabel(std::to_string(reply.size()) + " characters");
}

void BM_TableReplyIntoView(benchmark::State &state)
{
    measure(state, tableReply());
}

void BM_ManyTablesReplyIntoView(benchmark::State &state)
{
    measure(state, manyTablesReply());
}

} // namespace

BENCHMARK(BM_TableReplyIntoView)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyTablesReplyIntoView)->UseManualTime()->Unit(benchmark::kMillisecond);
