#pragma once
// An output parser for formats of one record per line: it buffers output until a line feed
// arrives and hands each complete line to parseLine as soon as it is there. A line longer than
// the cap is never held whole: it is left out, and a mark in the answer's text says so, so the
// reply kept shows that something is missing.

#include "runtime/output_parser.h"

#include <QString>
#include <QStringView>

namespace varnel {

class LineOutputParser : public OutputParser
{
public:
    // Far above any record an agent prints, far below what would exhaust memory.
    static constexpr qsizetype defaultMaxLineLength = 16 * 1024 * 1024;

    explicit LineOutputParser(qsizetype maxLineLength = defaultMaxLineLength);

    [[nodiscard]] std::vector<AdapterEvent> addChunk(const QString &piece) override;
    [[nodiscard]] std::vector<AdapterEvent> close() override;

    // The events of one complete line (without its line feed).
    [[nodiscard]] virtual std::vector<AdapterEvent> parseLine(QStringView line) = 0;

    // The text that takes the place of a line over the cap.
    [[nodiscard]] static QString droppedLineNote(qsizetype maxLineLength);

private:
    void handleLine(QStringView line, std::vector<AdapterEvent> &events);

    qsizetype m_maxLineLength;
    QString m_buffer;
    // The current line passed the cap: everything up to its line feed is dropped.
    bool m_dropping = false;
};

} // namespace varnel
