pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Varnel

// The "Agents" block at the foot of the sidebar: a header with the refresh button (a spinner
// while every agent is being checked), one row per configured agent in registry order, and the
// agent programs found on the search path that no agent uses yet.
// In: its width and maxRowsHeight (the rows scroll beyond it); it reads the run through App.scope.
// Out: addAgentRequested(executable) when one of the "Also found:" names is tapped; the owner
// opens the agent editor for that program.
Column {
    id: panel

    signal addAgentRequested(string executable)
    // The most the agent rows take; more rows scroll.
    property real maxRowsHeight: Infinity

    spacing: 2

    StatusPanelModel {
        id: status
        scope: App.scope
    }

    Item {
        width: panel.width
        height: 28

        KitText {
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Agents"
            font: Theme.weighted(Theme.labelSmall, 600)
            color: Theme.textMuted
        }
        Spinner {
            objectName: "refresh-spinner"
            visible: status.refreshing
            size: 14
            anchors.right: parent.right
            anchors.rightMargin: 7
            anchors.verticalCenter: parent.verticalCenter
        }
        IconButton {
            objectName: "refresh-button"
            visible: !status.refreshing
            width: 28
            height: 28
            anchors.right: parent.right
            iconName: "refresh"
            iconSize: 16
            tooltip: "Refresh status"
            onClicked: status.refresh()
        }
    }

    // The rows scroll beyond maxRowsHeight, so that many agents never push the project list
    // and "Settings" out of the sidebar.
    Flickable {
        id: rowsView
        objectName: "status-rows"
        width: panel.width
        height: Math.min(rowsColumn.implicitHeight, panel.maxRowsHeight)
        contentWidth: width
        contentHeight: rowsColumn.implicitHeight
        interactive: contentHeight > height
        clip: interactive
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: KitScrollBar { policy: T.ScrollBar.AlwaysOn }
        ScrollFade {
            objectName: "status-more-below"
            flickable: rowsView
            color: Theme.sidebarBackground
        }

        Column {
            id: rowsColumn
            width: rowsView.width - (rowsView.interactive ? 10 : 0)
            spacing: panel.spacing
            Repeater {
                model: status.rows
                delegate: StatusRow {
                    width: rowsColumn.width
                }
            }
        }
    }

    Flow {
        objectName: "also-found"
        visible: status.detectedAgents.length > 0
        width: panel.width
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        spacing: 6

        KitText {
            text: "Also found:"
            font: Theme.labelSmall
            color: Theme.textFaint
        }
        Repeater {
            model: status.detectedAgents
            delegate: KitText {
                required property string modelData
                objectName: "found-" + modelData
                text: modelData
                font.family: Theme.labelSmall.family
                font.pixelSize: Theme.labelSmall.pixelSize
                font.underline: true
                color: Theme.accent

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: panel.addAgentRequested(parent.modelData)
                }
                HoverTip {
                    text: status.addAgentTooltip(parent.modelData)
                }
            }
        }
    }
}
