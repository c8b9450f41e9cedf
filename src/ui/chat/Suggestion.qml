import QtQuick
import QtQuick.Templates as T
import Varnel

// A suggestion under the greeting of an empty chat: a full-width outlined tile with its text and
// a small north-east arrow; the whole tile is the tap target.
T.AbstractButton {
    id: tile

    implicitHeight: 44
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    contentItem: Item {
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 14
            anchors.right: arrow.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: tile.text
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: Theme.textMuted
            elide: Text.ElideRight
        }
        Icon {
            id: arrow
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "north_east"
            size: 14
            color: Theme.textFaint
        }
    }
    background: Rectangle {
        radius: Theme.radius + 2
        color: tile.hovered ? Theme.hover : "transparent"
        border.width: 1
        border.color: tile.visualFocus ? Theme.textMuted : Theme.border
    }
}
