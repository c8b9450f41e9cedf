/*
 * Supplies the real clipboard: the provider builds a SystemClipboard over the application's
 * clipboard, and it does nothing, or gives empty text, when the application has no clipboard.
 */
#include "ui/shell/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace varnel {

const Provider<Clipboard> clipboardProvider {"clipboardProvider", [](const Ref &) -> std::shared_ptr<Clipboard> {
                                                 return std::make_shared<SystemClipboard>();
                                             }};

void SystemClipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString SystemClipboard::text() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace varnel
