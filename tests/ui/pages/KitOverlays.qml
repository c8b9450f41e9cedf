import QtQuick
import Varnel

// The kit's floating parts, opened for the screenshots: show "menu" opens a menu, shows a toast
// and (with the pointer on the refresh button) a tooltip; show "dialog" opens a confirmation.
Rectangle {
    id: page

    property string show: "menu"

    color: Theme.background

    function openAll() {
        if (show === "menu") {
            menu.open()
            Toasts.show("Copied: some-cli login")
        } else {
            Toasts.clear()
            confirm.ask()
        }
    }

    Row {
        x: 24
        y: 24
        spacing: 8
        OutlinedButton {
            id: menuButton
            text: "Chat actions"
            iconName: "more_horiz"
        }
        IconButton {
            objectName: "refreshButton"
            iconName: "refresh"
            tooltip: "Refresh status"
        }
        FilledButton {
            text: "Send"
            enabled: false
            tooltip: "Type a message first"
        }
    }

    MenuPopup {
        id: menu
        x: 24
        y: 68
        MenuRow { text: "Rename"; iconName: "edit" }
        MenuRow { text: "Copy path"; iconName: "content_copy"; trailingText: "Ctrl+C" }
        MenuRow { text: "Open in terminal"; iconName: "terminal"; enabled: false }
        MenuDivider {}
        MenuRow { text: "Delete chat"; iconName: "delete"; danger: true }
    }

    ConfirmDialog {
        id: confirm
        title: "Delete this chat?"
        message: "Its messages and restore points are removed. This cannot be undone."
        actionText: "Delete"
        danger: true
    }

    ToastHost {
        anchors.fill: parent
    }
}
