import QtQuick
import Varnel

// A command the user may run in a terminal, in monospace, with a copy button. The copy takes the
// command up to three blanks and "(" (a note after it stays out), trimmed, and says so in a toast.
Rectangle {
    id: box

    property string command: ""
    signal copied(string text)

    implicitWidth: 360
    implicitHeight: Math.max(40, commandText.implicitHeight + 16)
    radius: Theme.radius
    color: Theme.background
    border.width: 1
    border.color: Theme.border

    function copy() {
        const text = Kit.commandCopyText(command)
        App.copyText(text)
        Toasts.show(qsTr("Copied: %1").arg(text))
        copied(text)
    }

    TextEdit {
        id: commandText
        x: 12
        width: parent.width - 12 - copyButton.width - 8
        anchors.verticalCenter: parent.verticalCenter
        text: box.command
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
        font: Theme.mono(13)
        color: Theme.textPrimary
        selectionColor: Theme.selection
        selectedTextColor: Theme.textPrimary
    }

    IconButton {
        id: copyButton
        objectName: "copyButton"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        iconName: "content_copy"
        iconSize: 16
        tooltip: qsTr("Copy")
        onClicked: box.copy()
    }
}
