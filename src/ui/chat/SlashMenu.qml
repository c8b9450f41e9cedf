pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel

// The slash menu: the rows of a SlashMenuModel in a floating box (at most 760 x 370, scrolling
// beyond), the highlighted row kept in view. Moving the pointer over a row highlights it and a
// click picks it; the model (the chat pane's menu state) answers with `picked`.
// The pane shows it only while menu.open, just above the composer.
Item {
    id: root

    required property SlashMenuModel suggestions

    implicitWidth: 760
    implicitHeight: Math.min(list.contentHeight + 2 * list.anchors.margins, 370)

    // The shadow: black at 35 %, 6 px down, blurred about 18 px, drawn as fading outlines.
    Repeater {
        model: 6
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 3
            anchors.fill: box
            anchors.leftMargin: -spread
            anchors.rightMargin: -spread
            anchors.topMargin: -spread + 6
            anchors.bottomMargin: -spread - 6
            radius: box.radius + spread
            color: "transparent"
            border.width: 3
            border.color: Theme.alpha("#000000", 0.35 * Math.pow(1 - index / 6, 2) / 3)
        }
    }

    Rectangle {
        id: box
        anchors.fill: parent
        radius: 16
        color: Theme.surface
        border.width: 1
        border.color: Theme.border
    }

    ListView {
        id: list
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        model: root.suggestions
        spacing: 2
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        // No row is current: a current row brings an invisible highlight that glides after it
        // whenever the row moves or changes size, and the window draws every frame until it arrives.
        currentIndex: -1
        T.ScrollBar.vertical: KitScrollBar {}

        // Where the pointer last was, in the window: a row under a pointer that did not move
        // (the list scrolled to keep the highlight in view) must not take the highlight back.
        property point lastPointer: Qt.point(-1, -1)

        Connections {
            target: root.suggestions
            function onSelectedIndexChanged() {
                if (root.suggestions.selectedIndex >= 0)
                    list.positionViewAtIndex(root.suggestions.selectedIndex, ListView.Contain)
            }
            function onModelReset() {
                list.positionViewAtBeginning()
            }
        }

        delegate: Rectangle {
            id: row

            required property int index
            required property int kind
            required property string label
            required property string argHint
            required property string description
            required property string agentId
            required property string completion
            required property bool selected
            required property bool muted

            readonly property color nameColor: selected ? Theme.accent : Theme.textPrimary

            objectName: "slash-" + completion
            width: ListView.view.width
            height: 38
            radius: 10
            color: selected ? Theme.surfaceRaised : "transparent"

            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onPositionChanged: (mouse) => {
                    const p = mapToItem(null, mouse.x, mouse.y)
                    if (p.x === list.lastPointer.x && p.y === list.lastPointer.y)
                        return
                    list.lastPointer = p
                    root.suggestions.hover(row.index)
                }
                onClicked: root.suggestions.pick(row.index)
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                spacing: 12

                // Commands and skills: the name (and a command's argument hint) in a fixed column.
                RowLayout {
                    visible: row.kind === SlashMenuModel.Command || row.kind === SlashMenuModel.Skill
                    Layout.preferredWidth: 150
                    Layout.maximumWidth: 150
                    Layout.minimumWidth: 150
                    spacing: 0
                    KitText {
                        Layout.alignment: Qt.AlignBaseline
                        Layout.maximumWidth: 150
                        text: row.label
                        font: Theme.mono(13, 500)
                        color: row.nameColor
                    }
                    KitText {
                        visible: row.argHint !== ""
                        Layout.alignment: Qt.AlignBaseline
                        Layout.fillWidth: true
                        text: " " + row.argHint
                        font: Theme.mono(12)
                        color: Theme.textFaint
                    }
                    Item { Layout.fillWidth: row.argHint === "" }
                }
                KitText {
                    visible: row.kind === SlashMenuModel.Command || row.kind === SlashMenuModel.Skill
                    Layout.fillWidth: true
                    text: row.description
                    font: Theme.bodySmall
                    color: Theme.textMuted
                    maximumLineCount: 1
                }
                KitText {
                    visible: row.kind === SlashMenuModel.Skill
                    text: "skill"
                    font: Theme.labelSmall
                    color: Theme.textFaint
                }

                // Models: the name alone.
                KitText {
                    visible: row.kind === SlashMenuModel.Model
                    Layout.fillWidth: true
                    text: row.label
                    font: Theme.mono(13)
                    color: row.selected ? Theme.accent : row.muted ? Theme.textMuted : Theme.textPrimary
                }

                // Agents: the colour dot, the name, the id.
                Rectangle {
                    visible: row.kind === SlashMenuModel.Agent
                    implicitWidth: 8
                    implicitHeight: 8
                    radius: 4
                    color: Theme.agentColor(row.agentId)
                }
                KitText {
                    visible: row.kind === SlashMenuModel.Agent
                    text: row.label
                }
                KitText {
                    visible: row.kind === SlashMenuModel.Agent
                    Layout.fillWidth: true
                    text: row.agentId
                    font: Theme.mono(12)
                    color: Theme.textFaint
                }
            }
        }
    }
}
