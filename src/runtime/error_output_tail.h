#pragma once
// The end of an agent's error output that a failed run reports: the non-blank lines, trimmed as a
// whole, and cut to "…" and the last 4000 characters, without terminal escape sequences. Only what
// that tail needs is kept, however much the agent writes.

#include "support/terminal_escapes.h"

#include <QString>
#include <QStringView>

namespace varnel {

class ErrorOutputTail
{
public:
    static constexpr qsizetype tailLength = 4000;

    // Takes the next piece of decoded error output; returns how many lines it ended (a line ends
    // at a line feed, a carriage return plus line feed, or a lone carriage return).
    qsizetype add(QStringView piece);

    // The tail of everything taken so far.
    [[nodiscard]] QString tail() const;

private:
    qsizetype addClean(QStringView piece);
    void keepBounded(QString &text);

    TerminalEscapeFilter m_escapes;
    QString m_kept; // non-blank lines, from the first non-blank character to the last one
    QString m_between; // whitespace after the last kept character, line ends included
    QString m_lineStart; // whitespace at the start of the current line, before any other character
    bool m_lineHasText = false;
    bool m_afterReturn = false;
};

} // namespace varnel
