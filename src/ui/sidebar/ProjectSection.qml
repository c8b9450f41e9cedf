import QtQuick
import Varnel

// One project of the sidebar: its row (folder icon, name, "New chat" and the options menu; the
// folder's path as a tooltip after 600 ms; a tap collapses or expands it) and, while expanded,
// its chats. A small gap closes the section.
//
// Not "pragma ComponentBehavior: Bound": Qt 6.4's Loader cannot make a bound component. qmllint
// then cannot tell that the ids named inside this file's components (the Loaders' and the
// delegates') are this file's own: the regions marked "qmllint disable unqualified" hold those
// components alone.
Column {
    id: section

    required property string projectId
    required property string name
    required property string folderPath
    required property bool collapsed
    required property int chatCount
    required property SidebarModel actions

    signal removeRequested()
    signal renameRequested(string chatId, string title)
    signal deleteRequested(string chatId, string title)

    Item {
        id: row
        objectName: "projectRow"
        width: section.width
        height: 32

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: hover.hovered ? Theme.hover : "transparent"
        }
        HoverHandler {
            id: hover
        }
        TapHandler {
            onTapped: section.actions.projects.toggleCollapsed(section.projectId)
        }
        HoverTip {
            objectName: "pathTip"
            delay: 600
            // The buttons show their own tips.
            text: addButton.hovered || menuButton.hovered ? "" : section.folderPath
        }

        OutlineIcon {
            id: folder
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            size: 16
            shape: section.collapsed ? "folder" : "folderOpen"
            color: Theme.textMuted
        }
        KitText {
            objectName: "projectName"
            anchors.left: folder.right
            anchors.leftMargin: 8
            anchors.right: addButton.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: section.name
            font: Theme.weighted(Theme.bodyMedium, 500)
            color: Theme.textPrimary
        }
        IconButton {
            id: addButton
            objectName: "projectNewChat"
            width: 26
            height: 26
            anchors.right: menuButton.left
            anchors.verticalCenter: parent.verticalCenter
            iconName: "add"
            iconSize: 16
            tooltip: qsTr("New chat")
            onClicked: section.actions.newChatIn(section.projectId)
        }
        IconButton {
            id: menuButton
            objectName: "projectOptions"
            width: 26
            height: 26
            anchors.right: parent.right
            anchors.rightMargin: 3
            anchors.verticalCenter: parent.verticalCenter
            iconName: "more_horiz"
            iconSize: 16
            tooltip: menuButton.menu && menuButton.menu.visible ? "" : qsTr("Project options")
            // Made on the first press: a long list would otherwise build a menu for every project.
            property MenuPopup menu: null
            onClicked: {
                if (!menuButton.menu)
                    menuButton.menu = menuComponent.createObject(menuButton);
                menuButton.menu.open();
            }

            // qmllint disable unqualified
            Component {
                id: menuComponent

                MenuPopup {
                    y: menuButton.height + 2
                    x: menuButton.width - width
                    MenuRow {
                        objectName: "projectMenuNewChat"
                        text: qsTr("New chat")
                        onClicked: section.actions.newChatIn(section.projectId)
                    }
                    MenuRow {
                        objectName: "removeProject"
                        text: qsTr("Remove project")
                        onClicked: section.removeRequested()
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    Loader {
        id: chatsLoader
        active: !section.collapsed
        visible: active
        width: section.width
        // qmllint disable unqualified
        sourceComponent: ProjectChats {
            indent: 22
            view: section.ListView.view
            offset: section.y + chatsLoader.y
            projectId: section.projectId
            expectedCount: section.chatCount
            actions: section.actions
            onRenameRequested: (chatId, title) => section.renameRequested(chatId, title)
            onDeleteRequested: (chatId, title) => section.deleteRequested(chatId, title)
        }
        // qmllint enable unqualified
    }

    Item {
        width: 1
        height: 6
    }
}
