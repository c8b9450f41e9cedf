import QtQuick
import Varnel

// The message list alone in a window, over a chat of the test's scope.
Rectangle {
    id: page

    required property string chatId
    property alias list: list
    property alias messages: messages

    color: Theme.background

    MessageListModel {
        id: messages
        scope: App.scope
        chatId: page.chatId
    }

    MessageList {
        id: list
        objectName: "messageList"
        anchors.fill: parent
        messages: messages
    }
}
