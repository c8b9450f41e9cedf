pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel

// The fixed left column of the chat screen, 264 wide: the brand, "New chat", the projects with
// their chats, the agents' status panel and "Settings". It reads the run through App.scope and
// sends every change through the workspace; a failed action shows as a toast. The only state of
// its own is which projects are collapsed, kept as long as the sidebar lives.
//
// In: its height (its width defaults to 264).
// Read: openChatId and openProjectId, the workspace's open chat ("" when none).
// Call: newChat() (what the "New chat" button does), pickAndAddProject() (the folder picker).
// Out: settingsRequested() when "Settings" is tapped; chatPicked(chatId) when a chat tile is
// tapped (already opened by then); addAgentRequested(executable) when an agent program found on
// the search path is picked in the status panel. The owner routes them.
Rectangle {
    id: sidebar

    readonly property string openChatId: sidebarModel.openChatId
    readonly property string openProjectId: sidebarModel.openProjectId

    signal settingsRequested()
    signal chatPicked(string chatId)
    signal addAgentRequested(string executable)

    function newChat() { sidebarModel.newChat() }
    function pickAndAddProject() { sidebarModel.pickAndAddProject() }

    implicitWidth: 264
    implicitHeight: 600
    color: Theme.sidebarBackground

    SidebarModel {
        id: sidebarModel
        scope: App.scope
        onActionFailed: (message) => Toasts.show(message)
        onChatPicked: (chatId) => sidebar.chatPicked(chatId)
    }

    // The action a confirmation stands for, run only on its yes.
    property var _onConfirmed: null
    property string _renamingChatId: ""

    function _confirm(title, body, actionText, action) {
        _onConfirmed = action
        confirmDialog.title = title
        confirmDialog.message = body
        confirmDialog.actionText = actionText
        confirmDialog.ask()
    }
    function _askRemoveProject(projectId, name, folderPath) {
        _confirm(sidebarModel.removeProjectTitle(name), sidebarModel.removeProjectBody(folderPath),
                 qsTr("Remove"), () => sidebarModel.removeProject(projectId))
    }
    function _askDeleteChat(projectId, chatId, title) {
        _confirm(sidebarModel.deleteChatTitle(title), sidebarModel.deleteChatBody(),
                 qsTr("Delete"), () => sidebarModel.deleteChat(projectId, chatId))
    }
    function _askRename(chatId, title) {
        _renamingChatId = chatId
        renameDialog.ask(title)
    }

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.border
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.rightMargin: 1
        spacing: 0

        // The brand row.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            BrandMark {
                id: mark
                size: 22
                x: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            KitText {
                anchors.left: mark.right
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: Product.name
                font: Theme.weighted(Qt.font({ family: Theme.fontFamily, pixelSize: 15 }), 600)
            }
        }

        SidebarButton {
            objectName: "newChatButton"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            outline: "compose"
            text: qsTr("New chat")
            onClicked: sidebar.newChat()
        }

        // "Projects" and the button that adds one.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            Layout.topMargin: 10
            KitText {
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Projects")
                font: Theme.weighted(Theme.labelSmall, 500)
                color: Theme.textFaint
            }
            IconButton {
                objectName: "addProjectButton"
                width: 26
                height: 26
                anchors.right: parent.right
                anchors.rightMargin: 11
                anchors.verticalCenter: parent.verticalCenter
                iconName: "add"
                iconSize: 16
                tooltip: qsTr("Add project")
                onClicked: sidebar.pickAndAddProject()
            }
        }

        ListView {
            id: projectList
            objectName: "projectList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sidebarModel.projects
            // No row is current: a current row brings an invisible highlight that glides after it
            // whenever the row moves or changes size, and the window draws every frame until it arrives.
            currentIndex: -1
            T.ScrollBar.vertical: KitScrollBar {}

            delegate: ProjectSection {
                width: projectList.width
                actions: sidebarModel
                onRemoveRequested: sidebar._askRemoveProject(projectId, name, folderPath)
                onRenameRequested: (chatId, title) => sidebar._askRename(chatId, title)
                onDeleteRequested: (chatId, title) => sidebar._askDeleteChat(projectId, chatId, title)
            }

            KitText {
                objectName: "projectsError"
                visible: sidebarModel.projects.errorText !== ""
                width: parent.width - 20
                x: 10
                y: 4
                text: sidebarModel.projects.errorText
                font: Theme.bodySmall
                color: Theme.danger
                wrapMode: Text.Wrap
                elide: Text.ElideNone
            }
            NoProjects {
                visible: sidebarModel.projects.ready && sidebarModel.projects.count === 0
                onAddProject: sidebar.pickAndAddProject()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.border
        }

        StatusPanel {
            objectName: "statusPanel"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 8
            // The project list keeps the larger part of the column, however many agents there are.
            maxRowsHeight: Math.max(3 * 34, sidebar.height * 0.3)
            onAddAgentRequested: (executable) => sidebar.addAgentRequested(executable)
        }

        SidebarButton {
            objectName: "settingsButton"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.bottomMargin: 8
            iconName: "settings"
            text: qsTr("Settings")
            tooltip: qsTr("Settings")
            muted: true
            onClicked: sidebar.settingsRequested()
        }
    }

    ConfirmDialog {
        id: confirmDialog
        objectName: "confirmDialog"
        danger: true
        onAnswered: (yes) => {
            const action = sidebar._onConfirmed
            sidebar._onConfirmed = null
            if (yes && action)
                action()
        }
    }

    RenameDialog {
        id: renameDialog
        objectName: "renameDialog"
        onSubmitted: (text) => sidebarModel.submitRename(sidebar._renamingChatId, text)
    }
}
