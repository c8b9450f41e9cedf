import QtQuick
import QtQuick.Templates as T
import Varnel

// A square button with one icon: textMuted, surfaceRaised on hover, rounded corners.
// iconName: a Material Icons name. tooltip: shown on hover, also while disabled.
T.AbstractButton {
    id: control

    property string iconName: ""
    property string tooltip: ""
    property int iconSize: Theme.iconSize
    property color iconColor: Theme.textMuted

    implicitWidth: 32
    implicitHeight: 32
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: tooltip

    // A dialog this button opens takes the focus and covers the button, and the pointer leaving
    // meanwhile is never reported to it: the hover look goes with the focus and comes back with
    // the pointer.
    onActiveFocusChanged: {
        if (!activeFocus && hovered) {
            hoverEnabled = false
            hoverEnabled = true
        }
    }

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.enabled ? control.iconColor : Theme.textFaint
        }
    }
    background: Rectangle {
        radius: Theme.radius
        color: (control.hovered || control.down) && control.enabled ? Theme.hover : "transparent"
        border.width: control.visualFocus ? 1 : 0
        border.color: Theme.textMuted
    }

    HoverTip {
        text: control.tooltip
    }
}
