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
        color: (pointer.hovered || control.down) && control.enabled ? Theme.hover : "transparent"
        border.width: control.visualFocus ? 1 : 0
        border.color: Theme.textMuted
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
