import QtQuick
import QtQuick.Templates as T
import Varnel

// The agent chip at the right end of the chat pane's top bar: the agent that answers (Auto or
// pinned), the chat's model for it, and a menu that pins an agent, returns to Auto and opens
// the chat-model dialog. It cannot open while a reply streams.
// In: chatId (required). Out: its choices go to the chat controller (pin, Auto, the model the
// chat-model dialog answers); finished() once the menu and the dialog it opened are closed, so
// the owner can give the keys back to where the user types. openMenu() opens the menu as a click does (not while a
// reply streams).
T.AbstractButton {
    id: chip

    required property string chatId
    signal finished()
    // Where the menu's top goes, below the chip (the popup's own y moves when it is pushed).
    readonly property real _menuGap: height + 4

    function openMenu() {
        if (!picker.canOpen)
            return
        // Below the chip down to the window's foot, scrolling when the rows need more; a popup
        // that is only given its implicit height would rather slide up over the chip.
        const window = chip.Window.window
        if (window) {
            const room = window.height - chip.mapToItem(null, 0, chip._menuGap).y - menu.margins
            const height = Math.max(160, room)
            menu.height = Qt.binding(() => Math.min(menu.implicitHeight, height))
        }
        menu.open()
    }

    objectName: "provider-picker"
    enabled: picker.canOpen
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: content.implicitWidth + leftPadding + rightPadding
    implicitHeight: 32
    leftPadding: 10
    rightPadding: 6
    Accessible.name: picker.name

    ProviderPickerModel {
        id: picker
        scope: App.scope
        chatId: chip.chatId
        onModelDialogRequested: (agentId, currentModel) => {
            modelDialog.agentId = agentId
            modelDialog.currentModel = currentModel
            modelDialog.open()
        }
    }

    ChatModelDialog {
        id: modelDialog
        objectName: "picker-model-dialog"
        agentId: ""
        // The name as the dialog gives it, "" meaning the agent's default.
        onChosen: name => picker.setModel(agentId, name)
        onClosed: chip.finished()
    }

    // The model row closes the menu as it opens the dialog: the dialog says when it is done.
    function _menuClosed() {
        if (!modelDialog.visible)
            chip.finished()
    }

    onClicked: openMenu()

    // A reply that starts meanwhile takes the choices away: nothing in the menu would work.
    Connections {
        target: picker
        function onChipChanged() {
            if (!picker.canOpen)
                menu.close()
        }
    }

    contentItem: Row {
        id: content
        spacing: 6

        Rectangle {
            width: 7
            height: 7
            radius: 3.5
            color: Theme.agentColor(picker.agentId)
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            objectName: "picker-pin"
            visible: picker.pinned
            name: "push_pin"
            size: 14
            color: Theme.accent
            anchors.verticalCenter: parent.verticalCenter
        }
        KitText {
            // A long custom name is cut rather than pushing the chat's title away.
            width: Math.min(implicitWidth, 260)
            text: picker.name
            font: Theme.weighted(Theme.bodyMedium, 600)
            color: Theme.textPrimary
            anchors.verticalCenter: parent.verticalCenter
        }
        FractionalText {
            objectName: "picker-model"
            visible: picker.modelLabel !== ""
            text: picker.modelLabel
            font: Theme.mono(11)
            pixelSize: 11.5
            color: Theme.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            name: "expand_more"
            size: 18
            color: Theme.textMuted
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    background: Rectangle {
        radius: Theme.radius
        color: chip.hovered && chip.enabled ? Theme.surfaceRaised : Theme.surface
        border.width: 1
        border.color: chip.visualFocus ? Theme.textMuted : Theme.border
        opacity: chip.enabled ? 1 : 0.7
    }

    HoverTip {
        text: picker.tooltip
    }

    MenuPopup {
        id: menu
        objectName: "picker-menu"
        // Below the chip, its right edge on the chip's.
        x: chip.width - width
        y: chip._menuGap
        onClosed: Qt.callLater(chip._menuClosed)

        Repeater {
            model: picker.menuRows
            delegate: ProviderPickerRow {
                onChosen: value => picker.choose(value)
            }
        }
    }
}
