pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel

// The settings page: covers what it is given. Out: closed() (back button, or "Show again" after
// it closed everything above the main view), and the requests the root view answers by opening
// the agent editor, the connection dialog or the skills dialog.
Rectangle {
    id: screen

    signal closed()
    // "" for a new agent; a program name found on the search path for one prepared from it.
    signal addAgentRequested(string executable)
    signal editAgentRequested(string agentId)
    signal apiKeyRequested(string agentId)
    signal skillsRequested()

    // Closes the licences page, if it is open.
    function closePages() {
        licences.visible = false
    }

    objectName: "settings-screen"
    color: Theme.background
    focus: true
    Keys.onEscapePressed: screen.closed()

    SettingsModel {
        id: settings
        scope: App.scope
    }

    RowLayout {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8
        IconButton {
            objectName: "settings-back"
            iconName: "arrow_back"
            tooltip: qsTr("Back")
            onClicked: screen.closed()
        }
        KitText {
            Layout.fillWidth: true
            text: qsTr("Settings")
            font: Theme.weighted(Theme.titleMedium, 600)
        }
    }

    Flickable {
        id: flick
        objectName: "settings-scroll"
        anchors.top: bar.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: page.implicitHeight + 64
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: KitScrollBar {}

        ColumnLayout {
            id: page
            width: Math.min(760, flick.width - 48)
            x: (flick.width - width) / 2
            y: 16
            spacing: 40

            // Appearance
            ColumnLayout {
                objectName: "section-appearance"
                Layout.fillWidth: true
                spacing: 14
                SectionHeader {
                    Layout.fillWidth: true
                    title: qsTr("Appearance")
                    line: qsTr("Light, dark, or follow your system.")
                }
                SettingsGroup {
                    Layout.fillWidth: true
                    SettingTile {
                        title: qsTr("Theme")
                        line: qsTr("System switches with your computer's setting.")
                        SegmentedChoice {
                            objectName: "theme-choice"
                            options: [{value: "system", label: qsTr("System")}, {value: "light", label: qsTr("Light")},
                                {value: "dark", label: qsTr("Dark")}]
                            currentValue: App.appearance.themeMode
                            onActivated: value => App.appearance.setThemeMode(value)
                        }
                    }
                    SettingTile {
                        title: qsTr("Welcome screens")
                        line: qsTr("See the introduction and agent setup again.")
                        last: true
                        OutlinedButton {
                            objectName: "show-again"
                            text: qsTr("Show again")
                            onClicked: {
                                screen.closePages()
                                screen.closed()
                                App.appearance.showOnboarding()
                            }
                        }
                    }
                }
            }

            // Agents
            ColumnLayout {
                objectName: "section-agents"
                Layout.fillWidth: true
                spacing: 14
                SectionHeader {
                    Layout.fillWidth: true
                    title: qsTr("Agents")
                    line: qsTr("Auto mode tries them from top to bottom. Drag to change the order.")
                    FilledButton {
                        objectName: "add-agent"
                        text: qsTr("Add agent")
                        iconName: "add"
                        onClicked: screen.addAgentRequested("")
                    }
                }
                SettingsGroup {
                    id: agentGroup
                    Layout.fillWidth: true
                    ListView {
                        id: agentList
                        objectName: "agent-list"

                        // The row being dragged and the index it would land at; -1 while none is.
                        property int dragFrom: -1
                        property int dragTo: -1
                        // The rows take their new order at once, where the drag already showed it.
                        property bool settling: false
                        readonly property real rowHeight: count > 0 ? contentHeight / count : 0

                        function drop() {
                            const from = dragFrom
                            const to = dragTo
                            settling = true
                            dragFrom = -1
                            dragTo = -1
                            if (from >= 0 && to >= 0 && to !== from)
                                settings.moveAgent(from, to)
                            forceLayout()
                            settling = false
                        }

                        width: parent.width
                        height: contentHeight
                        interactive: false
                        model: settings.agents
                        // No row is current: a current row brings an invisible highlight that glides after it
                        // whenever the row moves or changes size, and the window draws every frame until it arrives.
                        currentIndex: -1
                        moveDisplaced: settling ? null : rowMove
                        move: settling ? null : rowMove
                        Transition {
                            id: rowMove
                            NumberAnimation { property: "y"; duration: 150 * Theme.motion }
                        }

                        // Where the dragged row will go: the place the other rows leave open.
                        Rectangle {
                            objectName: "agent-drop-slot"
                            visible: agentList.dragFrom >= 0
                            x: 4
                            y: agentList.dragTo * agentList.rowHeight + 4
                            width: agentList.width - 8
                            height: agentList.rowHeight - 8
                            radius: Theme.radius
                            color: Theme.alpha(Theme.textMuted, 0.06)
                            border.width: 1
                            border.color: Theme.textFaint
                        }

                        delegate: AgentRow {
                            rowCount: agentList.count
                            groupRadius: agentGroup.radius
                            position: settings.dragRowPosition(index, agentList.dragFrom, agentList.dragTo)
                            settling: agentList.settling
                            onEnabledToggled: on => settings.setAgentEnabled(agentId, on)
                            onApiKeyRequested: screen.apiKeyRequested(agentId)
                            onEditRequested: screen.editAgentRequested(agentId)
                            onDragStarted: {
                                agentList.dragFrom = index
                                agentList.dragTo = index
                            }
                            onDragMoved: offset => {
                                agentList.dragTo = settings.dragLandingIndex(index, offset, agentList.rowHeight)
                            }
                            onReleased: agentList.drop()
                        }
                    }
                }
                KitText {
                    objectName: "detected-line"
                    visible: settings.detectedAgents.length > 0
                    text: qsTr("Also on this computer:")
                    color: Theme.textMuted
                    font: Theme.bodySmall
                }
                Flow {
                    visible: settings.detectedAgents.length > 0
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: settings.detectedAgents
                        delegate: OutlinedButton {
                            required property string modelData
                            objectName: "detected-" + modelData
                            iconName: "add"
                            text: modelData
                            tooltip: settings.addAgentTooltip(modelData)
                            onClicked: screen.addAgentRequested(modelData)
                        }
                    }
                }
            }

            // Behaviour
            ColumnLayout {
                objectName: "section-behaviour"
                Layout.fillWidth: true
                spacing: 14
                SectionHeader {
                    Layout.fillWidth: true
                    title: qsTr("Behaviour")
                    line: qsTr("How %1 switches agents and what agents may do.").arg(Product.name)
                }
                SettingsGroup {
                    Layout.fillWidth: true
                    SettingTile {
                        title: qsTr("Switch back to the preferred agent")
                        line: qsTr("In Auto mode, return to the agent highest in the list as soon as its limit resets.")
                        ToggleSwitch {
                            objectName: "auto-return"
                            checked: settings.autoReturn
                            onToggled: {
                                settings.setAutoReturn(checked)
                                checked = Qt.binding(() => settings.autoReturn)
                            }
                        }
                    }
                    SettingTile {
                        title: qsTr("Queue messages when every agent is limited")
                        line: qsTr("The message waits and is sent when the first agent resets. Off: the chat just says no agent is available.")
                        ToggleSwitch {
                            objectName: "queue-when-limited"
                            checked: settings.queueWhenLimited
                            onToggled: {
                                settings.setQueueWhenLimited(checked)
                                checked = Qt.binding(() => settings.queueWhenLimited)
                            }
                        }
                    }
                    SettingTile {
                        title: qsTr("Wait when no reset time is given")
                        line: qsTr("If a limit message has no reset time, the agent is skipped for this long.")
                        MinutesField { settings: settings }
                    }
                    SettingTile {
                        title: qsTr("What agents may do")
                        line: settings.permissionLine
                        last: true
                        SegmentedChoice {
                            objectName: "permission-choice"
                            options: [{value: "ask", label: qsTr("Ask")}, {value: "autoEdit", label: qsTr("Edit files")},
                                {value: "fullAuto", label: qsTr("Full auto")}]
                            currentValue: settings.permissionMode
                            onActivated: value => settings.setPermissionMode(value)
                        }
                    }
                }
            }

            // Skills and instructions
            ColumnLayout {
                objectName: "section-instructions"
                Layout.fillWidth: true
                spacing: 24
                SettingsGroup {
                    Layout.fillWidth: true
                    SettingTile {
                        title: qsTr("Skills")
                        line: qsTr("Your own slash commands, like /review, for every agent. Skills for one project live in its .nobra/skills/ folder (type /skills in a chat).")
                        last: true
                        OutlinedButton {
                            objectName: "manage-skills"
                            text: qsTr("Manage skills")
                            onClicked: screen.skillsRequested()
                        }
                    }
                }
                InstructionsSection {
                    Layout.fillWidth: true
                    settings: settings
                }
            }

            // Analytics
            SettingsGroup {
                objectName: "section-analytics"
                Layout.fillWidth: true
                SettingTile {
                    title: qsTr("Anonymous usage analytics")
                    line: qsTr("%1 counts how often it is opened and sends that count anonymously; it never sends your prompts, code or credentials.").arg(Product.name)
                    last: true
                    ToggleSwitch {
                        objectName: "analytics-switch"
                        checked: settings.analyticsEnabled
                        onToggled: {
                            settings.setAnalyticsEnabled(checked)
                            checked = Qt.binding(() => settings.analyticsEnabled)
                        }
                    }
                }
            }

            // About
            ColumnLayout {
                objectName: "section-about"
                Layout.fillWidth: true
                spacing: 12
                SectionHeader {
                    Layout.fillWidth: true
                    title: qsTr("About")
                    line: qsTr("One chat for all your coding agents")
                }
                Repeater {
                    model: settings.aboutLines
                    delegate: SelectableText {
                        required property string modelData
                        objectName: "about-line"
                        Layout.fillWidth: true
                        text: modelData
                        color: Theme.textMuted
                    }
                }
                OutlinedButton {
                    objectName: "open-licences"
                    text: qsTr("Open-source licenses")
                    onClicked: licences.visible = true
                }
            }
        }
    }

    LicencesPage {
        id: licences
        objectName: "licences-page"
        anchors.fill: parent
        visible: false
        onClosed: visible = false
    }
}
