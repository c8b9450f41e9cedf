import QtQuick
import Varnel

// "Rename chat": one field holding the chat's title, all of it selected and focused at once.
// "Rename" or Enter submits the field's text (the sidebar trims it and ignores blanks);
// "Cancel", Escape or a press outside close the dialog with nothing.
ModalDialog {
    id: dialog

    signal submitted(string text)

    // The title the dialog was opened with.
    property string _asked

    function ask(currentTitle) {
        _asked = currentTitle
        field.text = currentTitle
        open()
    }
    function _submit() {
        const text = field.text
        close()
        submitted(text)
    }

    title: qsTr("Rename chat")

    onAboutToShow: {
        field.selectAll()
        field.forceActiveFocus()
    }
    onOpened: {
        // The field takes keys from the start of the opening: what was typed by now stays.
        if (field.text === _asked)
            field.selectAll()
        field.forceActiveFocus()
    }

    OutlinedField {
        id: field
        objectName: "renameField"
        width: Math.min(360, parent.width)
        focus: true
        onAccepted: dialog._submit()
    }

    actions: [
        TextButton {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "renameButton"
            text: qsTr("Rename")
            onClicked: dialog._submit()
        }
    ]
}
