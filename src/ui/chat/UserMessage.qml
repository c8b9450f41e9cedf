import QtQuick
import Varnel

// The user's message: a bubble on the right, its restore button left of it.
Item {
    id: row

    property string text: ""
    property bool restorable: false
    property bool expanded: false
    signal restoreRequested()
    signal expandRequested()

    implicitHeight: bubble.height

    // Made only for a message with a restore point: a list makes a row each time one comes into
    // sight.
    Loader {
        active: row.restorable
        visible: active
        anchors.right: bubble.left
        anchors.rightMargin: 6
        anchors.verticalCenter: bubble.verticalCenter
        // qmllint disable unqualified
        sourceComponent: RestoreButton {
            onClicked: row.restoreRequested()
        }
        // qmllint enable unqualified
    }

    Rectangle {
        id: bubble
        readonly property real maxWidth: Math.min(608, row.width - (row.restorable ? 32 : 0))
        anchors.right: parent.right
        width: Math.min(maxWidth, Math.ceil(body.implicitWidth) + 32)
        // The body's line height leaves its leading under each line: less padding below.
        height: body.height + 16
        radius: 14
        color: Theme.userBubble

        MessageBody {
            id: body
            x: 16
            y: 11
            width: bubble.width - 32
            height: implicitHeight
            text: row.text
            fitWidth: true
            expanded: row.expanded
            onExpandRequested: row.expandRequested()
        }
    }
}
