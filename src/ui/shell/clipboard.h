#pragma once
// The clipboard as the views use it: plain text in and out. The app uses the system's; tests
// replace it through the scope (`scope.override(clipboardProvider, ...)`).

#include "app/scope/app_scope.h"

#include <QString>

namespace varnel {

class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    [[nodiscard]] virtual QString text() const = 0;
};

class SystemClipboard : public Clipboard
{
public:
    void setText(const QString &text) override;
    [[nodiscard]] QString text() const override;
};

extern const Provider<Clipboard> clipboardProvider;

} // namespace varnel
