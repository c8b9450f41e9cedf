import QtQuick
import Varnel

// A notice of the application in the chat (an agent switch, a restore): a swap icon and the
// note in small muted text, with a restore button when the note carries a restore point.
Item {
    id: row

    property string text: ""
    property bool restorable: false
    signal restoreRequested()

    implicitHeight: Math.max(note.height, 20)

    Icon {
        id: swap
        name: "swap_horiz"
        size: 16
        color: Theme.textFaint
        y: 1
    }
    TextEdit {
        id: note
        anchors.left: swap.right
        anchors.leftMargin: 8
        width: Math.min(implicitWidth, row.width - x - (row.restorable ? 32 : 0))
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        text: row.text
        font: Theme.bodySmall
        color: Theme.textMuted
        selectionColor: Theme.selection
        selectedTextColor: Theme.textPrimary

        TextLineHeight {
            document: note.textDocument
            factor: 1.5
        }
    }
    // Made only for a notice with a restore point.
    Loader {
        active: row.restorable
        visible: active
        anchors.left: note.right
        anchors.leftMargin: 4
        anchors.verticalCenter: swap.verticalCenter
        // qmllint disable unqualified
        sourceComponent: RestoreButton {
            onClicked: row.restoreRequested()
        }
        // qmllint enable unqualified
    }
}
