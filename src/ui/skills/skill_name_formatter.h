#pragma once
// The command field of the skill editor: every edit shows as lower-case letters with each blank
// turned into "-", and the caret and selection stay where the user had them. QML makes one and
// calls it from the field's textEdited:
//   SkillNameFormatter { id: formatter }
//   const edit = formatter.format(text, cursorPosition, anchor)   // {text, cursor, anchor}

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class SkillNameFormatter : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    struct Edit {
        QString text;
        int cursor = 0;
        int anchor = 0;

        friend bool operator==(const Edit &, const Edit &) = default;
    };

    using QObject::QObject;

    // The formatted text, with the caret (cursor) and the other end of the selection (anchor)
    // moved along with the characters they stood next to.
    [[nodiscard]] static Edit apply(const QString &text, int cursor, int anchor);

    // apply() as {text, cursor, anchor} for QML.
    [[nodiscard]] Q_INVOKABLE QVariantMap format(const QString &text, int cursor, int anchor) const;
};

} // namespace varnel
