// A finished agent reply rendered as markdown into the real view: the body of a reply in a window
// (its TextEdit, bindings and all), given the reply's text as the message list gives it, then the
// frame that shows it. Two replies: 942 characters with one table of 12 rows, and 40,000
// characters (the most that is rendered as markdown) with 92 tables. Counters: render_ms, the
// text into the view on the UI thread, and frame_ms, the frame after it.

#include "view_bench_window.h"

#include "ui/chat/message_body_rules.h"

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

// About 942 characters: a heading, a paragraph, a table of 12 rows and a closing line.
QString tableReply()
{
    QString text
        = u"## What changed\n\nThe list model now keeps **rows by id**, so older pages go in above the old top:\n\n"_s;
    text += tableOf(12, 1);
    text += u"\nRun `ctest` to see them pass."_s;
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
    property alias text: body.text
    color: Theme.background
    Flickable {
        anchors.fill: parent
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

void measure(benchmark::State &state, const QString &reply)
{
    BenchWindow window(bodyQml);
    // Two texts that read the same, so that each iteration renders anew.
    const QString texts[2] = {reply, reply.left(reply.size() - 1) + u' '};
    double renderMs = 0;
    double frameMs = 0;
    int i = 0;
    for (auto _ : state) {
        const QString &text = texts[i++ % 2];
        const double render = millisecondsOf([&] { window.root->setProperty("text", text); });
        const double frame = millisecondsOf([&] { window.drawFrame(); });
        renderMs += render;
        frameMs += frame;
        state.SetIterationTime((render + frame) / 1e3);
    }
    const double n = double(state.iterations());
    state.counters["render_ms"] = renderMs / n;
    state.counters["frame_ms"] = frameMs / n;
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
