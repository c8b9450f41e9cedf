import QtQuick
import Varnel

// Not "pragma ComponentBehavior: Bound": Qt 6.4's Loader cannot make a bound component. qmllint
// then cannot tell that the ids named inside this file's components (the Loaders' and the
// delegates') are this file's own: the regions marked "qmllint disable unqualified" hold those
// components alone.

// An agent's reply: a header with the agent's dot, name, model, time, a spinner while it
// streams and the restore button; the tools it runs while live; what its agent says while it
// gets nowhere; then its text (rendered markdown once finished, the growing plain text while
// live, "Thinking…" before any text).
Column {
    id: row

    property string providerId: ""
    property string agentLabel: ""
    property string modelName: ""
    property string time: ""
    property string content: ""
    property bool live: false
    // The live reply's text and its length (0: nothing yet), only while live.
    property LiveReplyFeed liveFeed: null
    property int liveLength: 0
    property var tools: []
    property string liveStatus: ""
    property bool restorable: false
    property bool expanded: false
    // Where the finished reply's rendered body is kept while the row is out of sight, and the key
    // of the message and its text.
    property RenderedBodyCache bodyCache: null
    property string renderKey: ""
    signal restoreRequested()
    signal expandRequested()

    spacing: 8

    Item {
        id: header
        width: row.width
        height: 26

        Row {
            id: headerRow
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 8

            Rectangle {
                width: 7
                height: 7
                radius: 3.5
                color: Theme.agentColor(row.providerId)
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                text: row.agentLabel
                textFormat: Text.PlainText
                font: Theme.weighted(Theme.labelMedium, 500)
                color: Theme.textMuted
                anchors.verticalCenter: parent.verticalCenter
            }
            FractionalText {
                id: model
                visible: row.modelName !== ""
                width: Math.min(implicitWidth, Math.max(40, headerRow.width - label.width - time.width - 120))
                text: row.modelName
                font: Theme.mono(11)
                pixelSize: 11.5
                color: Theme.textFaint
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: time
                text: row.time
                textFormat: Text.PlainText
                font: Theme.labelSmall
                color: Theme.textFaint
                anchors.verticalCenter: parent.verticalCenter
            }
            // What only some rows show is made only for them: a list makes a row each time one comes
            // into sight, and most rows are finished replies without a restore point.
            Loader {
                active: row.live
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                // qmllint disable unqualified
                sourceComponent: Spinner {
                    size: 10
                    stroke: 1.4
                    color: Theme.textFaint
                }
                // qmllint enable unqualified
            }
            Loader {
                active: row.restorable
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                // qmllint disable unqualified
                sourceComponent: RestoreButton {
                    onClicked: row.restoreRequested()
                }
                // qmllint enable unqualified
            }
        }
    }

    // The parts of a live reply: its tools, what its agent says while it gets nowhere, "Thinking…"
    // before any text, and the growing plain text read from the feed. Made while the row is live.
    Loader {
        width: row.width
        active: row.live
        visible: active
        // qmllint disable unqualified
        sourceComponent: Column {
            width: row.width
            spacing: row.spacing

            Column {
                visible: row.tools.length > 0
                width: row.width
                spacing: 2
                Repeater {
                    model: row.tools
                    delegate: ToolLine {
                        required property var modelData
                        width: row.width
                        name: modelData.name
                        detail: modelData.detail
                    }
                }
            }

            Text {
                visible: row.liveStatus !== ""
                width: row.width
                text: row.liveStatus
                textFormat: Text.PlainText
                font: Theme.labelMedium
                color: Theme.textMuted
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }

            // In the body style, 14.5 pixels with a line of 1.6: the live text takes its place line
            // for line.
            Item {
                visible: row.liveLength === 0 && row.liveStatus === ""
                width: thinking.width
                height: thinking.height * 1.6
                FractionalText {
                    id: thinking
                    text: "Thinking…"
                    font: Theme.bodyMedium
                    pixelSize: 14.5
                    color: Theme.textFaint
                }
            }

            MessageBody {
                objectName: "liveBody"
                visible: row.liveLength > 0
                width: row.width
                height: visible ? implicitHeight : 0
                feed: row.liveFeed
                live: true
            }
        }
        // qmllint enable unqualified
    }

    // The finished reply, rendered once and kept by the list while the row is out of sight.
    BodyHolder {
        objectName: "finishedBody"
        visible: !row.live
        width: row.width
        height: visible ? implicitHeight : 0
        cache: row.bodyCache
        key: row.live ? "" : row.renderKey
        text: row.live ? "" : row.content
        markdown: true
        expanded: row.expanded
        onExpandRequested: row.expandRequested()
    }
}
