import QtQuick
import QtQuick.Templates as T
import Varnel

// Every control of the kit in its states, for the screenshots.
Rectangle {
    id: gallery
    color: Theme.background

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 48
        clip: true
        T.ScrollBar.vertical: KitScrollBar {}

        Flow {
            id: content
            readonly property real columnWidth: gallery.width >= 1200 ? (width - 2 * spacing) / 3 : (width - spacing) / 2
            x: 24
            y: 24
            width: gallery.width - 48
            spacing: 32

            Column {
                width: content.columnWidth
                spacing: 24
                Section {
                    title: "Buttons"
                    Flow {
                        width: parent.width
                        spacing: 8
                        FilledButton { text: "Filled" }
                        FilledButton { objectName: "hoveredButton"; text: "Hovered" }
                        FilledButton { text: "Disabled"; enabled: false }
                        OutlinedButton { text: "Outlined" }
                        OutlinedButton { text: "Off"; enabled: false }
                    }
                    Flow {
                        width: parent.width
                        spacing: 8
                        TextButton { text: "Text" }
                        TextButton { text: "Faint"; enabled: false }
                        DangerButton { text: "Delete" }
                        FilledButton { text: "Add"; iconName: "add" }
                        IconButton { iconName: "refresh"; tooltip: "Refresh status" }
                        IconButton { iconName: "settings"; enabled: false }
                    }
                }

                Section {
                    title: "Text fields"
                    OutlinedField { width: 300; placeholderText: "Project name" }
                    OutlinedField { objectName: "focusedField"; width: 300; text: "Focused"; allowedCharacters: "[A-Za-z]" }
                    OutlinedField { width: 300; text: "12.50"; prefixText: "$"; suffixText: "per month"; allowedCharacters: "[0-9.]" }
                    OutlinedField { width: 300; text: "bad value"; errorText: "Enter a number." }
                    OutlinedField { width: 300; text: "Read only"; enabled: false }
                    PasswordField { width: 300; text: "sk-secret"; placeholderText: "API key" }
                }
            }
            Column {
                width: content.columnWidth
                spacing: 24
                Section {
                    title: "Brand mark"
                    Row {
                        spacing: 16
                        BrandMark { size: 16 }
                        BrandMark { size: 22 }
                        BrandMark { size: 40 }
                        BrandMark { size: 44 }
                        BrandMark { size: 64 }
                    }
                }

                Section {
                    title: "Choices"
                    Row {
                        spacing: 16
                        ToggleSwitch { checked: true; text: "On" }
                        ToggleSwitch { checked: false; text: "Off" }
                        ToggleSwitch { checked: true; enabled: false; text: "Locked" }
                    }
                    SegmentedChoice {
                        options: [{value: "system", label: "System"}, {value: "light", label: "Light"}, {value: "dark", label: "Dark"}]
                        currentValue: "light"
                    }
                    SegmentedChoice {
                        options: ["Tokens", "Dollars"]
                        currentValue: "Dollars"
                        enabled: false
                    }
                    ChoiceChips {
                        width: parent.width
                        options: ["Tokens", "Dollars", "Day", "Week", "Month", "A longer choice", "Another one"]
                        currentValue: "Week"
                    }
                    ChoiceChips {
                        width: parent.width
                        options: ["Ask", "Plan", "Full access"]
                        currentValue: "Plan"
                        enabled: false
                    }
                }

                Section {
                    title: "Agents and status"
                    Row {
                        spacing: 12
                        Repeater {
                            model: ["claude", "codex", "gemini", "a", "b", "c", "d"]
                            delegate: Row {
                                required property string modelData
                                spacing: 4
                                Rectangle { width: 8; height: 8; radius: 4; color: Theme.agentColor(modelData); anchors.verticalCenter: parent.verticalCenter }
                                KitText { text: modelData; font: Theme.bodySmall; color: Theme.textMuted }
                            }
                        }
                    }
                    Row {
                        spacing: 10
                        Spinner {}
                        KitText { text: "Checking\u2026"; color: Theme.textFaint; font: Theme.bodySmall }
                        KitText { text: "Limit reached"; color: Theme.warning; font: Theme.bodySmall }
                        KitText { text: "Not installed"; color: Theme.danger; font: Theme.bodySmall }
                        KitText { text: "Connected"; color: Theme.success; font: Theme.bodySmall }
                    }
                    CommandBox { width: parent.width; command: "npm install -g some-agent-cli   (needs Node 18)" }
                }
            }
            Column {
                width: content.columnWidth
                spacing: 24
                Section {
                    title: "Menu"
                    Rectangle {
                        width: 240
                        height: menuColumn.implicitHeight + 12
                        radius: Theme.menuRadius
                        color: Theme.surface
                        border.color: Theme.border
                        Column {
                            id: menuColumn
                            x: 6; y: 6
                            width: parent.width - 12
                            MenuRow { width: parent.width; text: "Rename"; iconName: "edit" }
                            MenuRow { width: parent.width; text: "Copy path"; iconName: "content_copy"; trailingText: "Ctrl+C" }
                            MenuRow { width: parent.width; text: "Unavailable"; iconName: "block"; enabled: false }
                            MenuDivider { width: parent.width }
                            MenuRow { width: parent.width; text: "Delete"; iconName: "delete"; danger: true }
                        }
                    }
                }

                Section {
                    title: "Dialog"
                    Rectangle {
                        width: parent.width
                        height: dialogColumn.implicitHeight + 48
                        radius: Theme.dialogRadius
                        color: Theme.surface
                        border.color: Theme.border
                        Column {
                            id: dialogColumn
                            x: 24; y: 24
                            width: parent.width - 48
                            spacing: 16
                            KitText { text: "Delete this chat?"; font: Theme.weighted(Theme.titleMedium, 600) }
                            KitText { width: parent.width; wrapMode: Text.Wrap; color: Theme.textMuted; text: "Its messages and restore points are removed." }
                            Row {
                                anchors.right: parent.right
                                spacing: 8
                                TextButton { text: "Cancel" }
                                DangerButton { text: "Delete" }
                            }
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 48
                        radius: Theme.radius
                        color: Theme.toastBackground
                        KitText { anchors.verticalCenter: parent.verticalCenter; x: 16; text: "Copied: npm install -g some-agent-cli"; color: Theme.toastText }
                    }
                    Rectangle {
                        width: tipText.implicitWidth + 16
                        height: tipText.implicitHeight + 12
                        radius: 6
                        color: Theme.tooltipBackground
                        KitText { id: tipText; anchors.centerIn: parent; text: "Refresh status"; font: Theme.bodySmall; color: Theme.tooltipText }
                    }
                }
            }
        }
    }

    component Section: Column {
        property string title
        width: parent.width
        spacing: 10
        KitText {
            text: parent.title
            font: Theme.weighted(Theme.labelMedium, 600)
            color: Theme.textMuted
        }
    }
}
