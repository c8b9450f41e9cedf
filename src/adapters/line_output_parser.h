#pragma once
// An output parser for formats of one record per line: it buffers output until a line feed
// arrives and hands each complete line to parseLine as soon as it is there.

#include "adapters/output_parser.h"

#include <QString>
#include <QStringView>

namespace varnel {

class LineOutputParser : public OutputParser
{
public:
    [[nodiscard]] std::vector<AdapterEvent> addChunk(const QString &piece) override;
    [[nodiscard]] std::vector<AdapterEvent> close() override;

    // The events of one complete line (without its line feed).
    [[nodiscard]] virtual std::vector<AdapterEvent> parseLine(QStringView line) = 0;

private:
    void handleLine(QStringView line, std::vector<AdapterEvent> &events);

    QString m_buffer;
};

} // namespace varnel
