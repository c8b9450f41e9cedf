#pragma once
// Removing the terminal escape sequences that CLIs print for colours, cursor moves and window
// titles, in one pass over the text, from output that may arrive in pieces cut anywhere.

#include <QString>
#include <QStringView>

namespace varnel {

// Removes control sequences (ESC [ parameters, intermediates, final), operating-system commands
// (ESC ] up to the bell or ESC \, or to the end of their line or of the output when neither
// comes), two-character escapes and bells. An ESC that starts none of them stays. Whatever the
// cuts between pieces, the joined result is the same, and nothing is held back beyond the line
// it is on (or longestSequence characters): what a live view shows is what is kept.
class TerminalEscapeFilter
{
public:
    // A sequence still open after this many characters is no sequence: a control sequence stays
    // as it was written, an operating-system command loses only its ESC ] and what follows is text.
    static constexpr qsizetype longestSequence = 4096;

    // The piece without its escape sequences; the start of one whose end has not arrived yet is
    // held back and judged with the next piece.
    [[nodiscard]] QString feed(QStringView piece);
    // The same; a piece without any sequence is handed back itself, not copied.
    [[nodiscard]] QString feed(const QString &piece);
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
