#pragma once
// The QML singleton Kit: the rules behind the control kit's fields and boxes, so that the QML
// only binds. Each rule is also a plain function for C++ callers and tests.

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace varnel {

// The result of filtering an edit: the text with the refused characters dropped, and where the
// cursor goes so that it stays behind the last character the user typed.
struct FilteredEdit {
    QString text;
    int cursor = 0;
};

// Keeps the characters of text that match allowed (a character class such as "[0-9.]"), one
// UTF-16 unit or surrogate pair at a time; an empty or invalid pattern keeps everything.
[[nodiscard]] FilteredEdit filterCharacters(const QString &text, int cursor, const QString &allowed);

// What the copy button of a command box copies: the command up to three blanks and "(", or the
// whole command, trimmed.
[[nodiscard]] QString commandCopyText(const QString &command);

// The scale a text of that size in logical pixels is drawn at: the font engine takes whole pixel
// sizes only, so a fractional size is laid out at size / scale, a whole number, and drawn at the
// scale. 1 for a whole size, 0.5 for a half (14.5 laid out at 29), 0.25 for any other fraction
// (14.3 laid out at 57, the nearest quarter); 1 for a size that is no positive number.
[[nodiscard]] double fractionalDrawScale(double pixelSize);

class KitSupport : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Kit)
    QML_SINGLETON

public:
    using QObject::QObject;

    // {text, cursor} after dropping the refused characters.
    Q_INVOKABLE QVariantMap filter(const QString &text, int cursor, const QString &allowed) const;
    Q_INVOKABLE QString commandCopyText(const QString &command) const { return varnel::commandCopyText(command); }
    Q_INVOKABLE double drawScale(double pixelSize) const { return fractionalDrawScale(pixelSize); }
};

} // namespace varnel
