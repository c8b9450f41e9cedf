#pragma once
// What turns an agent's standard output into events, made fresh for every run, and the limit-phrase
// test shared by the run and the parsers.

#include "runtime/adapter_event.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace varnel {

class OutputParser
{
public:
    virtual ~OutputParser() = default;

    // The events the next piece of decoded standard output completes, in order.
    [[nodiscard]] virtual std::vector<AdapterEvent> addChunk(const QString &piece) = 0;
    // The events still held back when the output ends.
    [[nodiscard]] virtual std::vector<AdapterEvent> close() = 0;
    // At least one TextChunkEvent was produced.
    [[nodiscard]] virtual bool emittedText() const = 0;
    // The output itself reported how the run ended, so the run adds no ending of its own.
    [[nodiscard]] virtual bool emittedDone() const = 0;

    // Whether output read since the last call moved the run forward; the idle limit counts only
    // such output, so an agent that keeps saying it reconnects still times out.
    [[nodiscard]] bool takeProgress() { return std::exchange(m_progress, false); }

protected:
    void markProgress() { m_progress = true; }

private:
    bool m_progress = false;
};

// Whether the text holds any of the limit patterns, ignoring case. False for an empty text or no
// patterns; an empty pattern matches every other text.
[[nodiscard]] bool matchesLimit(const QString &text, const QStringList &limitPatterns);

// The patterns lower-cased once, for parsers that test many lines.
[[nodiscard]] QStringList lowerCasedPatterns(const QStringList &limitPatterns);

// Whether the lower-cased text holds any of the already lower-cased patterns.
[[nodiscard]] bool containsLimitPhrase(QStringView text, const QStringList &lowerPatterns);

} // namespace varnel
