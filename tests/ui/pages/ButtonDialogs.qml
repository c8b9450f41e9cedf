import QtQuick
import Varnel

// Buttons that open a dialog, one of them inside a dialog of its own, as the agent rows, the
// agent editor's "Remove" and the skills dialog's "New skill" do.
Rectangle {
    id: page

    readonly property alias outer: outer
    readonly property alias nested: nested

    color: Theme.background

    TextButton {
        id: opener
        objectName: "opener"
        x: 24
        y: 24
        text: "API key"
        iconName: "key"
        onClicked: outer.open()
    }
    IconButton {
        id: iconOpener
        objectName: "iconOpener"
        x: 24
        y: 80
        iconName: "tune"
        tooltip: "Edit"
        onClicked: outer.open()
    }

    ModalDialog {
        id: outer
        objectName: "outer"
        title: "Connect"
        KitText { text: "Sign in from a terminal." }
        actions: [
            TextButton {
                id: nestedOpener
                objectName: "nestedOpener"
                text: "Remove"
                onClicked: nested.open()
            },
            FilledButton {
                objectName: "done"
                text: "Done"
                onClicked: outer.close()
            }
        ]
    }

    ModalDialog {
        id: nested
        objectName: "nested"
        title: "Remove it?"
        width: 300
        actions: [
            FilledButton {
                objectName: "nestedDone"
                text: "Close"
                onClicked: nested.close()
            }
        ]
    }
}
