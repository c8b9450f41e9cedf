import QtQuick
import Varnel

// One skill in the skills dialog: "/name" in a fixed column, the description, the scope chip and
// the delete button. A click on the row asks to edit it, the button asks to delete it.
Item {
    id: row

    required property string name
    required property string command
    required property string description
    required property string scopeLabel
    required property string deleteTip

    signal editRequested()
    signal deleteRequested()

    objectName: "skill-row-" + name
    implicitHeight: 48

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: area.containsMouse ? Theme.hover : "transparent"
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.editRequested()
    }

    KitText {
        id: commandText
        x: 12
        width: Math.min(180, row.width * 0.3)
        anchors.verticalCenter: parent.verticalCenter
        text: row.command
        font: Theme.mono(13, 500)
        elide: Text.ElideRight
    }

    KitText {
        anchors.left: commandText.right
        anchors.leftMargin: 12
        anchors.right: chip.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: row.description
        font: Theme.bodySmall
        color: Theme.textMuted
        elide: Text.ElideRight
    }

    Rectangle {
        id: chip
        objectName: "scope-chip"
        anchors.right: deleteButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: chipText.implicitWidth + 16
        height: 22
        radius: 11
        color: Theme.surfaceRaised
        border.width: 1
        border.color: Theme.border
        KitText {
            id: chipText
            anchors.centerIn: parent
            text: row.scopeLabel
            font: Theme.labelSmall
            color: Theme.textMuted
        }
    }

    IconButton {
        id: deleteButton
        objectName: "delete-" + row.name
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        iconName: "delete_outline"
        tooltip: row.deleteTip
        onClicked: row.deleteRequested()
    }
}
