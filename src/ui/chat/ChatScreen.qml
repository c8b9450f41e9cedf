pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Varnel

// The workspace: the sidebar on the left and, filling the rest, the open chat's pane or, with no
// chat open, the placeholder. The pane is made anew whenever another chat opens, so the composer's
// text, the menu and the scroll position start fresh with each chat.
// In: nothing (it reads the run through App.scope).
// Out: settingsRequested() and addAgentRequested(executable) from the sidebar;
// skillsRequested(projectDir) from a chat's /skills command. The owner shows those screens.
Item {
    id: screen

    signal settingsRequested()
    signal addAgentRequested(string executable)
    signal skillsRequested(string projectDir)

    // The pane of the open chat, or null; for tests.
    readonly property var pane: paneRepeater.count > 0 ? paneRepeater.itemAt(0) : null

    ChatScreenModel {
        id: screenModel
        scope: App.scope
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Sidebar {
            id: sidebar
            objectName: "sidebar"
            Layout.fillHeight: true
            onSettingsRequested: screen.settingsRequested()
            onAddAgentRequested: executable => screen.addAgentRequested(executable)
            // The chat is open already (a new pane when it was another one): type into it.
            onChatPicked: Qt.callLater(() => {
                if (screen.pane)
                    screen.pane.composer.focusField()
            })
        }

        Item {
            id: content
            Layout.fillWidth: true
            Layout.fillHeight: true

            // Keyed by the open chat: a new list (one element) for every chat makes a new pane.
            Repeater {
                id: paneRepeater
                model: screenModel.chatId !== "" ? [screenModel.chatId] : []
                delegate: ChatPane {
                    required property string modelData
                    width: content.width
                    height: content.height
                    chatId: modelData
                    projectId: screenModel.projectId
                    onSkillsRequested: projectDir => screen.skillsRequested(projectDir)
                }
            }

            NoChatSelected {
                objectName: "noChatSelected"
                anchors.fill: parent
                visible: screenModel.chatId === ""
                hasProjects: screenModel.hasProjects
                onAddProjectRequested: sidebar.pickAndAddProject()
            }
        }
    }
}
