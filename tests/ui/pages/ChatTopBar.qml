import QtQuick
import Varnel

// The agent picker where the chat pane puts it: at the right end of the top bar, above an empty
// chat. openMenu() opens its menu.
Rectangle {
    id: page

    required property string chatId

    color: Theme.background

    function openMenu() {
        picker.openMenu()
    }

    Rectangle {
        id: bar
        width: parent.width
        height: 52
        color: Theme.background

        KitText {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "Fix the login form"
            font: Theme.weighted(Theme.titleSmall, 600)
        }

        ProviderPicker {
            id: picker
            objectName: "picker"
            chatId: page.chatId
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.border
        }
    }
}
