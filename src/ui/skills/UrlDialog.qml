import QtQuick
import Varnel

// Asks for the link of a skill file. answered(text) comes only from "Download" or Enter, with the
// text exactly as typed; Cancel, Escape or a press outside answer nothing. The field starts
// empty at every opening.
ModalDialog {
    id: dialog

    signal answered(string text)

    readonly property alias field: field

    title: "Install a skill from a link"
    width: Math.min(parent ? parent.width - 48 : 520, 520)

    function answer() {
        const text = field.text
        close()
        answered(text)
    }

    onAboutToShow: field.text = ""
    onOpened: field.forceActiveFocus()

    OutlinedField {
        id: field
        objectName: "skill-url"
        width: parent.width
        font: Theme.mono(13)
        placeholderText: "https://github.com/user/repo/blob/main/review.md"
        focus: true
        onAccepted: dialog.answer()
    }

    KitText {
        width: parent.width
        text: "You will see the whole file before it is saved."
        font: Theme.bodySmall
        color: Theme.textFaint
        wrapMode: Text.Wrap
    }

    actions: [
        TextButton {
            text: "Cancel"
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "downloadButton"
            text: "Download"
            onClicked: dialog.answer()
        }
    ]
}
