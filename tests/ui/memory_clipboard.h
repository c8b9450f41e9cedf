#pragma once
// The views' tests' clipboard: it only remembers, so no test reads or changes the system's.

#include "ui/shell/clipboard.h"

namespace varnel {

class MemoryClipboard : public Clipboard
{
public:
    void setText(const QString &text) override { m_text = text; }
    [[nodiscard]] QString text() const override { return m_text; }

private:
    QString m_text;
};

} // namespace varnel
