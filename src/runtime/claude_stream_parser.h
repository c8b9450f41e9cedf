#pragma once
// Reads the stream-JSON lines of the Claude CLI: live text from partial-message deltas, tool starts
// with a short summary of their input, tool results, the model, usage with cost and the final result.
// Messages the CLI makes up itself for an API failure are never text: they are the run's error or
// limit, and a rate limit is known from the CLI's own fields before any limit phrase is looked for.

#include "runtime/line_output_parser.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace varnel {

class ClaudeStreamParser : public LineOutputParser
{
public:
    explicit ClaudeStreamParser(const QStringList &limitPatterns);

    [[nodiscard]] std::vector<AdapterEvent> close() override;
    [[nodiscard]] std::vector<AdapterEvent> parseLine(QStringView line) override;
    [[nodiscard]] bool emittedText() const override { return m_emittedText; }
    [[nodiscard]] bool emittedDone() const override { return m_endingReported; }

private:
    [[nodiscard]] std::vector<AdapterEvent> dispatch(QStringView trimmed);

    // An API failure the CLI reported as a made-up assistant message.
    struct ApiError {
        QString text;
        bool rateLimit = false;
    };

    QStringList m_limitPatterns;
    std::optional<ApiError> m_apiError;
    // The text of the last message the CLI made up, until the result line.
    std::optional<QString> m_madeUpText;
    bool m_deltasSeen = false;
    bool m_endingReported = false;
    bool m_emittedText = false;
    QSet<QString> m_announcedTools;
};

} // namespace varnel
