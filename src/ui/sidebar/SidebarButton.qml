import QtQuick
import QtQuick.Templates as T
import Varnel

// One full-width row of the sidebar: an icon, the label, an optional tooltip. muted: icon and
// label in textMuted, else textPrimary. The icon is a font glyph (iconName) or one of the
// sidebar's line drawings (outline, see OutlineIcon).
T.AbstractButton {
    id: control

    property string iconName: ""
    property string outline: ""
    property string tooltip: ""
    property bool muted: false

    readonly property color tint: muted ? Theme.textMuted : Theme.textPrimary

    implicitHeight: 36
    leftPadding: 10
    rightPadding: 10
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: text

    contentItem: Row {
        spacing: 10
        Icon {
            visible: control.outline === ""
            name: control.iconName
            color: control.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        OutlineIcon {
            visible: control.outline !== ""
            shape: control.outline === "" ? "folder" : control.outline
            color: control.tint
            anchors.verticalCenter: parent.verticalCenter
        }
        KitText {
            text: control.text
            color: control.tint
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        radius: Theme.radius
        color: control.hovered || control.down ? Theme.hover : "transparent"
        border.width: control.visualFocus ? 1 : 0
        border.color: Theme.textMuted
    }

    HoverTip {
        text: control.tooltip
    }
}
