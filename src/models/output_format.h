#pragma once
// How an agent's standard output is read. Stored by its wire value.

#include <QString>

#include <array>

namespace varnel {

enum class OutputFormat { streamJson, codexJson, plain };

inline constexpr std::array<OutputFormat, 3> allOutputFormats {
    OutputFormat::streamJson, OutputFormat::codexJson, OutputFormat::plain};

// "stream-json", "codex-json" or "plain".
[[nodiscard]] QString outputFormatWireValue(OutputFormat format);
// The format whose wire value is exactly the text; `plain` for any other text.
[[nodiscard]] OutputFormat outputFormatFromWireValue(const QString &text);

} // namespace varnel
