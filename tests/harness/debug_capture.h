#pragma once
// Collects everything printed through Qt's message handler (warnings included) while it lives, from
// any thread, instead of letting it reach the test's output.

#include <QStringList>

namespace testing_support {

class DebugCapture
{
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;
    [[nodiscard]] QStringList messages() const;
};

} // namespace testing_support
