// Throughput of the stream-JSON parser over a realistic agent output (thousands of small text
// deltas, a few multi-megabyte tool results), fed in pieces of different sizes, against plain
// nlohmann::json::parse of the same lines.

#include "runtime/claude_stream_parser.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace {

// The generated agent output is kept two ways. lines holds each JSON line alone for the nlohmann
// baseline, and text is all of them joined with newlines for the parser. bytes is the joined
// length, so both benchmarks report throughput over the same byte count.
struct Stream {
    std::vector<std::string> lines;
    QString text;
    qint64 bytes = 0;
};

const Stream &stream()
{
    // This is a function-local static, so the output is built once on the first call and every
    // later call returns it. The building of several megabytes therefore stays outside every timed
    // loop.
    static const Stream built = [] {
        Stream s;
        using nlohmann::json;
        auto add = [&s](const json &line) {
            s.lines.push_back(line.dump());
        };
        json init;
        init["type"] = "system";
        init["subtype"] = "init";
        init["model"] = "claude-sonnet-4-5";
        add(init);
        const std::string sentence = "The parser reads one line of stream JSON at a time, and this delta is a part "
                                     "of a longer answer ";
        // A file read back whole: several megabytes of source with quotes, tabs and line feeds.
        std::string file;
        // This appends whole lines until the file reaches at least 3,000,000 bytes, so it ends
        // slightly over.
        while (file.size() < 3'000'000)
            file += "\tif (value == \"needle\") {\n\t\treturn lookup[value] * 2; // \u00fcn\u00efc\u00f6d\u00e9\n\t}\n";
        // Each of the four turns adds 2000 text deltas, a tool_use block start, an assistant
        // message and a user message that carries the whole file. That is 2003 lines per turn, and
        // 8014 lines counting the init and result lines.
        for (int turn = 0; turn < 4; ++turn) {
            for (int i = 0; i < 2000; ++i) {
                json delta;
                delta["type"] = "stream_event";
                delta["event"]["type"] = "content_block_delta";
                delta["event"]["index"] = 0;
                delta["event"]["delta"]["type"] = "text_delta";
                // The index suffix keeps each delta's text distinct.
                delta["event"]["delta"]["text"] = sentence + std::to_string(i);
                add(delta);
            }
            const std::string id = "toolu_" + std::to_string(turn);
            json start;
            start["type"] = "stream_event";
            start["event"]["type"] = "content_block_start";
            start["event"]["content_block"]["type"] = "tool_use";
            start["event"]["content_block"]["id"] = id;
            start["event"]["content_block"]["name"] = "Read";
            add(start);
            json text;
            text["type"] = "text";
            text["text"] = sentence;
            json use;
            use["type"] = "tool_use";
            use["id"] = id;
            use["name"] = "Read";
            use["input"]["file_path"] = "/home/user/project/src/big_file.cpp";
            json assistant;
            assistant["type"] = "assistant";
            assistant["message"]["content"] = json::array({text, use});
            add(assistant);
            json result;
            result["type"] = "tool_result";
            result["tool_use_id"] = id;
            result["content"] = file;
            json user;
            user["type"] = "user";
            user["message"]["content"] = json::array({result});
            add(user);
        }
        json end;
        end["type"] = "result";
        end["is_error"] = false;
        end["result"] = "done";
        end["session_id"] = "b1";
        end["total_cost_usd"] = 0.42;
        end["usage"]["input_tokens"] = 1000;
        end["usage"]["output_tokens"] = 5000;
        add(end);
        std::string all;
        for (const std::string &line : s.lines)
            all += line + "\n";
        // The size counts the newline after every line, including the last one.
        s.bytes = static_cast<qint64>(all.size());
        s.text = QString::fromStdString(all);
        return s;
    }();
    return built;
}

// This splits the text into consecutive slices of size units, with the last slice shorter. For
// example, 10 units at size 4 give 4, 4 and 2. size must be above zero because the loop advances
// by it.
QStringList piecesOf(const QString &text, qsizetype size)
{
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += size)
        pieces.append(text.sliced(at, std::min(size, text.size() - at)));
    return pieces;
}

void ClaudeStreamParserPieces(benchmark::State &state)
{
    const Stream &s = stream();
    // The text is cut once, outside the loop, so the slicing is not timed. The slices fall
    // anywhere, mid-line or mid-token, at 64, 4096 or 65536 units as registered below.
    const QStringList pieces = piecesOf(s.text, state.range(0));
    std::size_t events = 0;
    for (auto _ : state) {
        // A new parser is made each iteration so no buffered state carries over. close() then
        // picks up whatever the last piece left unfinished.
        varnel::ClaudeStreamParser parser({QStringLiteral("usage limit")});
        for (const QString &piece : pieces)
            events += parser.addChunk(piece).size();
        events += parser.close().size();
    }
    // The event total is kept only so the parsing work is used.
    benchmark::DoNotOptimize(events);
    state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(ClaudeStreamParserPieces)->Arg(64)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

// The baseline parses each whole line on its own, with no chunking. size() of the parsed object is
// summed only to keep the result used.
void NlohmannParseLines(benchmark::State &state)
{
    const Stream &s = stream();
    std::size_t sizes = 0;
    for (auto _ : state) {
        for (const std::string &line : s.lines)
            sizes += nlohmann::json::parse(line).size();
    }
    benchmark::DoNotOptimize(sizes);
    state.SetBytesProcessed(state.iterations() * s.bytes);
}
BENCHMARK(NlohmannParseLines)->Unit(benchmark::kMillisecond);

} // namespace
