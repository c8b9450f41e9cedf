import QtQuick
import QtQuick.Templates as T
import Varnel

// The outcome of one agent test, under the editor's form: a spinner while it runs, then "It
// works (…)." or what went wrong, and what the agent answered in a box that scrolls past 160.
// In: run (the editor's AgentTestRun); it hides itself while there is nothing to show.
Rectangle {
    id: panel

    required property AgentTestRun run

    readonly property bool passed: run.passed
    readonly property color stateColor: run.running ? Theme.textMuted : passed ? Theme.success : Theme.danger

    visible: run.shown
    implicitHeight: content.implicitHeight + 24
    radius: Theme.radius
    color: Theme.background
    border.width: 1
    border.color: Theme.alpha(stateColor, 0.5)

    Column {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: 10

        Row {
            width: parent.width
            spacing: 8

            Item {
                width: 18
                height: Math.max(18, statusLine.implicitHeight)
                Spinner {
                    visible: panel.run.running
                    size: 14
                    anchors.centerIn: parent
                }
                Icon {
                    visible: !panel.run.running
                    name: panel.passed ? "check_circle" : "error"
                    size: 18
                    color: panel.passed ? Theme.success : Theme.danger
                    anchors.centerIn: parent
                }
            }
            KitText {
                id: statusLine
                objectName: "test-status"
                width: parent.width - 26
                anchors.verticalCenter: parent.verticalCenter
                text: panel.run.statusText
                font: Theme.bodySmall
                color: Theme.textPrimary
                wrapMode: Text.Wrap
                elide: Text.ElideNone
            }
        }

        // Up to 160 pixels of whole lines, so that neither edge cuts a line in half; its scroll
        // bar stays while there is more to read.
        Flickable {
            id: outputBox
            objectName: "test-output"
            visible: !panel.run.running && panel.run.output !== ""
            width: parent.width
            readonly property real lineHeight: outputText.lineCount > 0 && outputText.contentHeight > 0
                                               ? outputText.contentHeight / outputText.lineCount
                                               : outputMetrics.height
            height: Math.min(Math.floor(160 / lineHeight) * lineHeight, outputText.implicitHeight)
            contentHeight: outputText.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            T.ScrollBar.vertical: KitScrollBar {
                objectName: "test-output-scroll-bar"
                policy: T.ScrollBar.AlwaysOn
            }

            FontMetrics {
                id: outputMetrics
                font: outputText.font
            }

            TextEdit {
                id: outputText
                width: outputBox.width - 10
                text: panel.run.output
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
                font: Theme.mono(12)
                color: Theme.textMuted
                selectionColor: Theme.selection
                selectedTextColor: Theme.textPrimary
            }
        }
    }
}
