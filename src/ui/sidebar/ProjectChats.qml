pragma ComponentBehavior: Bound
import QtQuick
import Varnel

// The chats of one shown project, the most recently updated first: nothing until they arrive,
// the error's text while they cannot be read, "No chats" when there are none. Made only while
// the project is expanded, so a collapsed project watches nothing.
Column {
    id: chats

    required property string projectId
    required property SidebarModel actions
    // How far the tiles sit in from the section's left edge: under the project's name.
    property real indent: 0
    // How many chats the project was last counted to have: the room kept for them until they are
    // read, so that the list lays out once instead of making the tiles of every project that
    // briefly fits while the others are still empty.
    property int expectedCount: 0
    // The list this one scrolls in, and where this one starts in its content. Only the tiles in
    // sight of it (and a few rows either side) are made; without a view every tile is.
    property Flickable view: null
    property real offset: 0
    readonly property int rowHeight: 32
    readonly property int margin: 10

    signal renameRequested(string chatId, string title)
    signal deleteRequested(string chatId, string title)

    ChatListModel {
        id: list
        scope: App.scope
        projectId: chats.projectId
    }

    KitText {
        visible: list.errorText !== ""
        width: chats.width - x - 10
        x: chats.indent + 10
        text: list.errorText
        font: Theme.bodySmall
        color: Theme.danger
        wrapMode: Text.Wrap
        elide: Text.ElideNone
        topPadding: 4
        bottomPadding: 4
    }
    KitText {
        visible: list.ready && list.count === 0
        x: chats.indent + 10
        height: 28
        verticalAlignment: Text.AlignVCenter
        text: qsTr("No chats")
        font: Theme.bodySmall
        color: Theme.textMuted
    }
    Item {
        width: chats.width
        height: (list.ready ? list.count : chats.expectedCount) * chats.rowHeight

        RowWindow {
            id: window
            sourceModel: list
            first: chats.view ? Math.floor((chats.view.contentY - chats.offset) / chats.rowHeight) - chats.margin : 0
            size: chats.view ? Math.ceil(chats.view.height / chats.rowHeight) + 2 * chats.margin : list.count
        }
        Repeater {
            model: window
            delegate: ChatTile {
                required property int index
                x: chats.indent
                y: (window.first + index) * chats.rowHeight
                width: chats.width - chats.indent
                height: chats.rowHeight
                onOpenRequested: chats.actions.openChat(chats.projectId, chatId)
                onRenameRequested: chats.renameRequested(chatId, title)
                onDeleteRequested: chats.deleteRequested(chatId, title)
            }
        }
    }
}
