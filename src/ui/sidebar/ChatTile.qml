pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Varnel

// One chat of a project: its title, a small spinner while its turn runs, and the options menu
// ("Rename", "Delete"). The open chat is highlighted. A tap opens the chat.
Item {
    id: tile

    required property string chatId
    required property string title
    required property bool open
    required property bool running

    signal openRequested()
    signal renameRequested()
    signal deleteRequested()

    implicitHeight: 32

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: tile.open ? Theme.surfaceRaised : hover.hovered ? Theme.hover : "transparent"
    }

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: tile.openRequested()
    }

    Row {
        id: label
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        readonly property real room: menuButton.x - x - 6

        KitText {
            id: titleText
            objectName: "chatTitle"
            width: Math.min(implicitWidth, label.room - (spinner.visible ? spinner.width + label.spacing : 0))
            text: tile.title
            font: tile.open ? Theme.weighted(Theme.bodyMedium, 500) : Theme.bodyMedium
            color: tile.open ? Theme.textPrimary : Theme.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
        Spinner {
            id: spinner
            objectName: "chatSpinner"
            visible: tile.running
            size: 10
            stroke: 1.5
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    IconButton {
        id: menuButton
        objectName: "chatOptions"
        width: 26
        height: 26
        anchors.right: parent.right
        anchors.rightMargin: 3
        anchors.verticalCenter: parent.verticalCenter
        iconName: "more_horiz"
        iconSize: 16
        iconColor: Theme.textFaint
        // Its tip would peek out from under the open menu.
        tooltip: menuButton.menu && menuButton.menu.visible ? "" : qsTr("Chat options")
        // Made on the first press: a list of thousands of chats would otherwise build a menu for each.
        property MenuPopup menu: null
        onClicked: {
            if (!menuButton.menu)
                menuButton.menu = menuComponent.createObject(menuButton);
            menuButton.menu.open();
        }

        Component {
            id: menuComponent

            MenuPopup {
                y: menuButton.height + 2
                x: menuButton.width - width
                MenuRow {
                    objectName: "renameChat"
                    text: qsTr("Rename")
                    onClicked: tile.renameRequested()
                }
                MenuRow {
                    objectName: "deleteChat"
                    text: qsTr("Delete")
                    onClicked: tile.deleteRequested()
                }
            }
        }
    }
}
