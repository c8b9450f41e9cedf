#pragma once
// Removing the terminal escape sequences that CLIs print for colours, cursor moves and window
// titles, in one pass over the text, from output that may arrive in pieces cut anywhere.

#include <QString>
#include <QStringView>

namespace varnel {

// Removes control sequences (ESC [ parameters, intermediates, final), operating-system commands
// (ESC ] up to the bell or ESC \, across lines) and two-character escapes. An ESC that starts
// none of them stays. Whatever the cuts between pieces, the joined result is the same.
class TerminalEscapeFilter
{
public:
    // A sequence still open after this many characters is no sequence: a control sequence stays
    // as it was written, an operating-system command loses only its ESC ].
    static constexpr qsizetype longestSequence = 4096;

    // The piece without its escape sequences; the start of one whose end has not arrived yet is
    // held back and judged with the next piece.
    [[nodiscard]] QString feed(QStringView piece);
    // What is held back, judged now that the output has ended.
    [[nodiscard]] QString finish();

private:
    enum class State { text, escape, control, controlIntermediate, command, commandEscape };

    void take(QChar c, QString &out);
    void abandonCommand(QString &out);

    State m_state = State::text;
    // The open sequence from its ESC on (for a command, without an ESC that may end it).
    QString m_held;
};

// The whole text without its escape sequences.
[[nodiscard]] QString stripTerminalEscapes(QStringView text);

} // namespace varnel
