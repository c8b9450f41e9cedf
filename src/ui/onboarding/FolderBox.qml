import QtQuick
import Varnel

// The project page's folder box: "Choose folder" until a folder is picked, then its path and
// "Change". A tap anywhere on it asks for a folder (clicked()).
Rectangle {
    id: box

    property string folder: ""
    readonly property bool chosen: folder !== ""
    signal clicked()

    objectName: "folder-box"
    implicitHeight: 56
    radius: Theme.radius + 4
    color: hover.hovered ? Theme.hover : "transparent"
    border.width: 1
    border.color: chosen ? Theme.textMuted : Theme.border
    activeFocusOnTab: true

    Keys.onSpacePressed: box.clicked()
    Keys.onReturnPressed: box.clicked()

    Icon {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: box.chosen ? "folder" : "create_new_folder"
        color: box.chosen ? Theme.textMuted : Theme.textPrimary
    }
    FractionalText {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: change.visible ? change.left : parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: box.chosen ? box.folder : "Choose folder"
        font: box.chosen ? Theme.mono(12) : Theme.weighted(Theme.bodyMedium, 500)
        pixelSize: box.chosen ? 12.5 : Theme.bodyMedium.pixelSize
        elide: box.chosen ? Text.ElideMiddle : Text.ElideRight
    }
    KitText {
        id: change
        visible: box.chosen
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "Change"
        font: Theme.bodySmall
        color: Theme.textMuted
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: box.clicked()
    }
}
