import QtQuick
import Varnel

// The status panel where the sidebar puts it: at the foot of a sidebar column, above a
// "Settings" row, beside an empty chat area. openUsage() opens the "Agents and limits" dialog.
Rectangle {
    id: page

    property string addRequested: ""

    color: Theme.background

    function openUsage() {
        dialog.open()
    }

    Rectangle {
        id: sidebar
        width: 272
        height: parent.height
        color: Theme.sidebarBackground

        KitText {
            x: 16
            y: 16
            text: "Projects"
            font: Theme.weighted(Theme.labelSmall, 600)
            color: Theme.textMuted
        }

        StatusPanel {
            id: panel
            objectName: "statusPanel"
            x: 8
            width: parent.width - 16
            anchors.bottom: settings.top
            anchors.bottomMargin: 8
            onAddAgentRequested: executable => page.addRequested = executable
        }

        TextButton {
            id: settings
            x: 8
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            text: "Settings"
            iconName: "settings"
        }
    }

    Rectangle {
        x: sidebar.width
        width: 1
        height: parent.height
        color: Theme.border
    }

    UsageDialog {
        id: dialog
        objectName: "usageDialog"
    }
}
