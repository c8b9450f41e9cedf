#pragma once
// Reads the stream-JSON lines of the Claude CLI: live text from partial-message deltas, tool starts
// with a short summary of their input, tool results, the model, usage with cost and the final result.

#include "adapters/line_output_parser.h"

#include <QSet>
#include <QStringList>

namespace varnel {

class ClaudeStreamParser : public LineOutputParser
{
public:
    explicit ClaudeStreamParser(const QStringList &limitPatterns);

    [[nodiscard]] std::vector<AdapterEvent> parseLine(QStringView line) override;
    [[nodiscard]] bool emittedText() const override { return m_emittedText; }
    [[nodiscard]] bool emittedDone() const override { return m_endingReported; }

private:
    [[nodiscard]] std::vector<AdapterEvent> dispatch(QStringView trimmed);

    QStringList m_limitPatterns;
    bool m_deltasSeen = false;
    bool m_endingReported = false;
    bool m_emittedText = false;
    QSet<QString> m_announcedTools;
};

} // namespace varnel
