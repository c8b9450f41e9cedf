import QtQuick
import QtQuick.Layouts
import Varnel

// One agent of the agents section: handle, position, dot, name and details, state, switch,
// "API key" and edit. Dragging the handle moves the row within the list: `dragStarted()`, then
// `dragMoved(offset)` as it goes and `released(offset)` when it is let go (offset: how far from
// its place). While another row is dragged, the list sets `position`, where this row stands to
// make room, and `settling` while it puts the rows in their new order without animating them.
Item {
    id: row

    required property int index
    required property string agentId
    required property string name
    required property string details
    required property bool agentEnabled
    required property string stateText
    required property string stateName
    required property string toggleTooltip
    required property string editTooltip
    property int rowCount: 1
    property bool last: index === rowCount - 1
    // The corner radius of the framed group the rows sit in: the first and the last row round
    // their hover fill with it, inside the group's outline.
    property real groupRadius: 0
    property int position: index
    property bool settling: false

    signal enabledToggled(bool on)
    signal apiKeyRequested()
    signal editRequested()
    signal dragStarted()
    signal dragMoved(real offset)
    signal released(real offset)

    objectName: "agent-row-" + agentId
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: 64
    height: implicitHeight
    z: drag.active ? 2 : 1

    readonly property color agentColor: Theme.agentColor(agentId)

    Rectangle {
        id: body
        objectName: "agent-row-body"
        width: row.width
        height: row.height
        color: drag.active ? Theme.surfaceRaised : "transparent"
        radius: drag.active ? Theme.radius : 0
        border.width: drag.active ? 1 : 0
        border.color: Theme.border
        onYChanged: if (drag.active) row.dragMoved(y)
        transform: Translate {
            objectName: "agent-row-shift"
            y: drag.active ? 0 : (row.position - row.index) * row.height
            Behavior on y {
                enabled: !row.settling
                NumberAnimation {
                    duration: 150 * Theme.motion
                    easing.type: Easing.OutCubic
                }
            }
        }

        // A dropped row glides from where it was let go into its place.
        NumberAnimation {
            id: settle
            target: body
            property: "y"
            to: 0
            duration: 150 * Theme.motion
            easing.type: Easing.OutCubic
        }

        Item {
            objectName: "agent-row-hover"
            anchors.fill: parent
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.topMargin: row.index === 0 ? 1 : 0
            anchors.bottomMargin: row.last ? 1 : 0
            visible: hover.hovered && !drag.active
            clip: true
            // Rounded on all four corners, with the corners a row in the middle of the group
            // must not have pushed out past its top or bottom edge.
            Rectangle {
                readonly property real corner: Math.max(0, row.groupRadius - 1)
                y: row.index === 0 ? 0 : -corner
                width: parent.width
                height: parent.height + (row.index === 0 ? 0 : corner) + (row.last ? 0 : corner)
                radius: corner
                color: Theme.hover
            }
        }

        TapHandler {
            id: tap
            onTapped: row.editRequested()
        }
        HoverHandler { id: hover }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 6
            anchors.rightMargin: 10
            spacing: 10

            Item {
                Layout.preferredWidth: 28
                Layout.fillHeight: true
                Icon {
                    anchors.centerIn: parent
                    name: "drag_indicator"
                    color: Theme.textFaint
                }
                HoverHandler { cursorShape: drag.active ? Qt.ClosedHandCursor : Qt.OpenHandCursor }
                DragHandler {
                    id: drag
                    objectName: "agent-drag"
                    target: body
                    xAxis.enabled: false
                    // Within the list: from the first row's place to the last one's.
                    yAxis.minimum: -row.index * row.height
                    yAxis.maximum: (row.rowCount - 1 - row.index) * row.height
                    dragThreshold: 0
                    onActiveChanged: {
                        if (active) {
                            settle.stop()
                            row.dragStarted()
                            return
                        }
                        const from = row.index
                        const offset = body.y
                        row.released(offset)
                        // The list has put the row at its new index by now: it stays where it was
                        // let go and glides the rest of the way.
                        body.y = offset - (row.index - from) * row.height
                        settle.restart()
                    }
                }
            }
            KitText {
                objectName: "agent-position"
                text: String(row.position + 1)
                color: Theme.textFaint
                font: Theme.labelMedium
                Layout.preferredWidth: 14
            }
            Rectangle {
                objectName: "agent-dot"
                width: 10
                height: 10
                radius: 5
                color: row.agentEnabled ? row.agentColor : "transparent"
                border.width: 1.5
                border.color: row.agentColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                KitText {
                    Layout.fillWidth: true
                    text: row.name
                    font: Theme.weighted(Theme.bodyMedium, 600)
                    color: row.agentEnabled ? Theme.textPrimary : Theme.textMuted
                    elide: Text.ElideRight
                }
                KitText {
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: row.details
                    font: Theme.mono(11)
                    color: Theme.textFaint
                    elide: Text.ElideRight
                }
            }
            KitText {
                objectName: "agent-state"
                text: row.stateText
                font: Theme.labelMedium
                color: row.agentEnabled ? Theme.statusColor(row.stateName) : Theme.textFaint
            }
            ToggleSwitch {
                objectName: "agent-switch"
                checked: row.agentEnabled
                tooltip: row.toggleTooltip
                onToggled: {
                    row.enabledToggled(checked)
                    checked = Qt.binding(() => row.agentEnabled)
                }
            }
            TextButton {
                objectName: "agent-api-key"
                text: qsTr("API key")
                iconName: "key"
                tooltip: qsTr("Sign-in and API key")
                onClicked: row.apiKeyRequested()
            }
            IconButton {
                objectName: "agent-edit"
                iconName: "tune"
                tooltip: row.editTooltip
                onClicked: row.editRequested()
            }
        }
    }

    Rectangle {
        visible: !row.last && !drag.active
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.border
    }
}
