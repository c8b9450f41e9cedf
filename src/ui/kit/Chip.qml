import QtQuick
import QtQuick.Templates as T
import Varnel

// A small choice chip: surfaceRaised with a border outline; a selected chip has a textMuted
// outline, textPrimary text and a check mark. filledWhenSelected: a selected chip is filled
// with accent instead, its label in onAccent, without a check mark; the others read in
// textPrimary. labelFont: the label's font.
T.AbstractButton {
    id: control

    property bool selected: false
    property string tooltip: ""
    property bool filledWhenSelected: false
    property font labelFont: Theme.weighted(Theme.bodySmall, selected && !filledWhenSelected ? 600 : 400)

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
                visible: control.selected && !control.filledWhenSelected
                name: "check"
                size: 14
                color: Theme.textPrimary
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: control.text
                textFormat: Text.PlainText
                font: control.labelFont
                color: !control.enabled ? Theme.textFaint
                     : control.filledWhenSelected ? (control.selected ? Theme.onAccent : Theme.textPrimary)
                     : control.selected ? Theme.textPrimary : Theme.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    background: Rectangle {
        radius: Theme.radius
        readonly property color fill: control.filledWhenSelected && control.selected ? Theme.accent : Theme.surfaceRaised
        color: pointer.hovered && control.enabled ? Qt.lighter(fill, Theme.dark ? 1.25 : 0.97) : fill
        border.width: 1
        border.color: (control.selected && !control.filledWhenSelected) || control.visualFocus ? Theme.textMuted : Theme.border
        opacity: control.enabled ? 1 : 0.6
    }

    // The hover look follows this handler rather than the control's own hovered, which stays
    // set when the pointer leaves while a dialog the button opened over its own dialog is up.
    HoverHandler {
        id: pointer
    }

    HoverTip {
        text: control.tooltip
    }
}
