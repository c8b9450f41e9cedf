pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Varnel

// A one-line text field: filled with background, outlined, textMuted outline when focused.
// placeholderText: the hint (textFaint). prefixText / suffixText: fixed text inside the box.
// allowedCharacters: a character class ("[0-9]"); typed or pasted characters outside it are
// dropped, the rest of the edit is kept. errorText: one line in danger below the field.
T.TextField {
    id: control

    property string prefixText: ""
    property string suffixText: ""
    property string allowedCharacters: ""
    property string errorText: ""

    implicitWidth: 240
    implicitHeight: 38 + (errorText !== "" ? errorLine.implicitHeight + 4 : 0)
    topPadding: 0
    bottomPadding: errorText !== "" ? errorLine.implicitHeight + 4 : 0
    leftPadding: 12 + (prefixText !== "" ? prefix.implicitWidth + 6 : 0)
    rightPadding: 12 + (suffixText !== "" ? suffix.implicitWidth + 6 : 0)
    verticalAlignment: TextInput.AlignVCenter
    font: Theme.bodyMedium
    color: enabled ? Theme.textPrimary : Theme.textMuted
    placeholderTextColor: Theme.textFaint
    selectionColor: Theme.selection
    selectedTextColor: Theme.textPrimary
    cursorDelegate: Rectangle {
        width: 1
        color: Theme.accent
        visible: control.activeFocus && control.cursorVisible
    }
    selectByMouse: true
    hoverEnabled: true

    onTextEdited: {
        if (allowedCharacters === "")
            return
        const edit = Kit.filter(text, cursorPosition, allowedCharacters)
        if (edit.text !== text) {
            text = edit.text
            cursorPosition = edit.cursor
        }
    }

    background: Item {
        implicitWidth: 240
        implicitHeight: 38
        Rectangle {
            id: box
            width: parent.width
            height: 38
            radius: Theme.radius
            color: Theme.background
            border.width: 1
            border.color: control.errorText !== "" ? Theme.danger
                        : control.activeFocus ? Theme.textMuted : Theme.border
            opacity: control.enabled ? 1 : 0.6
        }
        Text {
            id: prefix
            visible: control.prefixText !== ""
            text: control.prefixText
            textFormat: Text.PlainText
            font: control.font
            color: Theme.textMuted
            x: 12
            anchors.verticalCenter: box.verticalCenter
        }
        Text {
            id: suffix
            visible: control.suffixText !== ""
            text: control.suffixText
            textFormat: Text.PlainText
            font: control.font
            color: Theme.textMuted
            x: box.width - 12 - implicitWidth
            anchors.verticalCenter: box.verticalCenter
        }
        Text {
            id: errorLine
            visible: control.errorText !== ""
            text: control.errorText
            textFormat: Text.PlainText
            font: Theme.bodySmall
            color: Theme.danger
            width: parent.width
            elide: Text.ElideRight
            y: 42
        }
    }

    Text {
        id: placeholder
        x: control.leftPadding
        height: 38
        width: control.width - control.leftPadding - control.rightPadding
        verticalAlignment: Text.AlignVCenter
        text: control.placeholderText
        textFormat: Text.PlainText
        font: control.font
        color: control.placeholderTextColor
        visible: control.length === 0 && !control.preeditText
        elide: Text.ElideRight
    }
}
