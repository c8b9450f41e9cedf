import QtQuick
import Varnel

// The sidebar as the chat screen places it: the left column over the window's height, the
// background beside it, and the toasts. What it asks its owner for is recorded.
Rectangle {
    id: page

    property int settingsRequests: 0
    property var pickedChats: []
    readonly property alias sidebar: sidebar

    color: Theme.background

    Sidebar {
        id: sidebar
        objectName: "sidebar"
        height: page.height
        onSettingsRequested: page.settingsRequests += 1
        onChatPicked: (chatId) => page.pickedChats = page.pickedChats.concat([chatId])
    }

    ToastHost {
        anchors.fill: parent
    }
}
