#pragma once
// The parser for agents whose output is plain text: every piece becomes text as it arrives, with
// terminal escape sequences removed and Windows line ends made plain line feeds.

#include "adapters/output_parser.h"

namespace varnel {

class PlainTextParser : public OutputParser
{
public:
    [[nodiscard]] std::vector<AdapterEvent> addChunk(const QString &piece) override;
    [[nodiscard]] std::vector<AdapterEvent> close() override;
    [[nodiscard]] bool emittedText() const override { return m_emitted; }
    [[nodiscard]] bool emittedDone() const override { return false; }

private:
    std::vector<AdapterEvent> emit(QString text);

    bool m_emitted = false;
    // The end of the previous piece that may be the first half of an escape sequence or of a
    // carriage return plus line feed; it is judged together with the next piece.
    QString m_held;
};

} // namespace varnel
