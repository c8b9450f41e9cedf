import QtQuick
import QtQuick.Templates as T
import Varnel

// A small choice chip: surfaceRaised with a border outline; a selected chip has a textMuted
// outline, textPrimary text and a check mark.
T.AbstractButton {
    id: control

    property bool selected: false
    property string tooltip: ""

    implicitWidth: content.implicitWidth + 20
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 4
            Icon {
                visible: control.selected
                name: "check"
                size: 14
                color: Theme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: control.text
                textFormat: Text.PlainText
                font: Theme.weighted(Theme.bodySmall, control.selected ? 600 : 400)
                color: !control.enabled ? Theme.textFaint : control.selected ? Theme.textPrimary : Theme.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        radius: Theme.radius
        color: control.hovered && control.enabled ? Qt.lighter(Theme.surfaceRaised, Theme.dark ? 1.25 : 0.97) : Theme.surfaceRaised
        border.width: 1
        border.color: control.selected || control.visualFocus ? Theme.textMuted : Theme.border
        opacity: control.enabled ? 1 : 0.6
    }

    HoverTip {
        text: control.tooltip
    }
}
