import QtQuick
import QtQuick.Templates as T
import Varnel

// One row of a menu: an optional icon, the label and an optional trailing text (a shortcut, a
// count); surfaceRaised on hover; a disabled row is faint and cannot be picked. danger: the row
// is drawn in the danger colour (delete and the like).
T.ItemDelegate {
    id: control

    property string iconName: ""
    property string trailingText: ""
    property bool danger: false
    property string tooltip: ""

    readonly property color labelColor: !enabled ? Theme.textFaint : danger ? Theme.danger : Theme.textPrimary

    implicitWidth: Math.max(180, row.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 34
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 10
            Icon {
                visible: control.iconName !== ""
                name: control.iconName
                size: 16
                color: !control.enabled ? Theme.textFaint : control.danger ? Theme.danger : Theme.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                width: row.width - (control.iconName !== "" ? 26 : 0) - (trailing.visible ? trailing.implicitWidth + 10 : 0)
                text: control.text
                textFormat: Text.PlainText
                font: Theme.bodyMedium
                color: control.labelColor
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            id: trailing
            visible: control.trailingText !== ""
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: control.trailingText
            textFormat: Text.PlainText
            font: Theme.bodySmall
            color: Theme.textFaint
        }
    }
    background: Rectangle {
        radius: 6
        color: (control.hovered || control.highlighted || control.visualFocus) && control.enabled ? Theme.surfaceRaised : "transparent"
    }

    HoverTip {
        text: control.tooltip
    }
}
