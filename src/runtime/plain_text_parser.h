#pragma once
// The parser for agents whose output is plain text: every piece becomes text as it arrives, with
// terminal escape sequences removed and Windows line ends made plain line feeds. However the
// output is cut into pieces, the joined text is the same.

#include "runtime/output_parser.h"
#include "support/terminal_escapes.h"

namespace varnel {

class PlainTextParser : public OutputParser
{
public:
    [[nodiscard]] std::vector<AdapterEvent> addChunk(const QString &piece) override;
    [[nodiscard]] std::vector<AdapterEvent> close() override;
    [[nodiscard]] bool emittedText() const override { return m_emitted; }
    [[nodiscard]] bool emittedDone() const override { return false; }

private:
    std::vector<AdapterEvent> emit(QString text, bool last);

    bool m_emitted = false;
    TerminalEscapeFilter m_escapes;
    // A final carriage return, which may be the first half of a carriage return plus line feed.
    bool m_heldReturn = false;
    // Before the first text: the white space of the current line, kept as the first line's indent.
    QString m_leading;
};

} // namespace varnel
