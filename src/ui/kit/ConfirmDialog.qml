import QtQuick
import Varnel

// Asks before doing something: the title, a message, "Cancel" and the action button.
// answered(yes) comes once per opening: yes only through the action button; Cancel, Escape,
// a press outside or close() answer no. danger: the action button is a DangerButton.
ModalDialog {
    id: confirm

    property string message: ""
    property string actionText: qsTr("OK")
    property string cancelText: qsTr("Cancel")
    property bool danger: false
    signal answered(bool yes)

    property bool _yes: false

    function ask() {
        _yes = false
        open()
    }

    onAboutToShow: _yes = false
    onClosed: answered(_yes)

    KitText {
        visible: confirm.message !== ""
        width: parent.width
        text: confirm.message
        color: Theme.textMuted
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }

    actions: [
        TextButton {
            objectName: "cancelButton"
            text: confirm.cancelText
            onClicked: confirm.close()
        },
        KitButton {
            objectName: "actionButton"
            kind: confirm.danger ? "danger" : "filled"
            text: confirm.actionText
            onClicked: {
                confirm._yes = true
                confirm.close()
            }
        }
    ]
}
