#pragma once
// Reads the JSON event lines of the Codex CLI: agent messages as text, commands and other items as
// tool starts, the turn's usage and its end or failure, and the thread id to resume with. What the
// CLI says while it retries becomes a status, shown while the run lasts.

#include "runtime/line_output_parser.h"

#include <QStringList>

#include <optional>

namespace varnel {

class CodexJsonParser : public LineOutputParser
{
public:
    explicit CodexJsonParser(const QStringList &limitPatterns);

    [[nodiscard]] std::vector<AdapterEvent> parseLine(QStringView line) override;
    [[nodiscard]] bool emittedText() const override { return m_textSeen; }
    [[nodiscard]] bool emittedDone() const override { return m_turnCompleted || m_turnFailed; }

private:
    QStringList m_limitPatterns;
    std::optional<QString> m_threadId;
    bool m_turnCompleted = false;
    bool m_textSeen = false;
    bool m_turnFailed = false;
};

} // namespace varnel
