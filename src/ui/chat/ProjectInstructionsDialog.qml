import QtQuick
import Varnel

// Edits the project's NOBRA.md: read when the dialog opens, written on "Save" (a blank text
// deletes the file). "Save" waits for the read, so a slow read never overwrites the file with an
// empty editor. Open with open(); it destroys nothing itself: the opener owns it.
ModalDialog {
    id: dialog

    required property string folder
    required property string projectName

    // The dialog's state and its editor, for whoever drives the dialog (tests type through them).
    readonly property alias editor: editor
    readonly property alias field: field

    title: "Instructions for " + projectName
    width: Math.min(parent ? parent.width - 48 : 668, 668)

    // The editor takes the keys as soon as it can: once the dialog is open and the file is read.
    function _focusEditor() {
        if (opened && field.enabled)
            field.area.forceActiveFocus()
    }
    onOpened: _focusEditor()

    ProjectInstructionsEditor {
        id: editor
        folder: dialog.folder
        onLoaded: field.text = loadedText
        onSaved: dialog.close()
    }

    KitText {
        width: parent.width
        text: "Every agent follows these in this project, also after a switch. Saved as NOBRA.md in the project folder, so you can commit it and share it."
        font: Theme.bodySmall
        color: Theme.textMuted
        wrapMode: Text.Wrap
    }

    KitText {
        objectName: "project-instructions-notice"
        visible: editor.notice !== ""
        width: parent.width
        text: editor.notice
        font: Theme.bodySmall
        color: Theme.warning
        wrapMode: Text.Wrap
    }

    OutlinedTextArea {
        id: field
        objectName: "project-instructions"
        width: parent.width
        enabled: !editor.loading
        onEnabledChanged: dialog._focusEditor()
        font: Theme.mono(12.5)
        pixelSize: 12.5
        minLines: 12
        maxLines: Math.max(12, Math.min(20, Math.floor(((dialog.parent ? dialog.parent.height : 820) - 260) / field.lineHeight)))
        placeholderText: editor.loading ? "Loading…"
            : "- Use TypeScript strict mode\n- Run npm test before saying a task is done\n- Never edit files in vendor/"
        errorText: editor.saveError
    }

    actions: [
        TextButton {
            text: "Cancel"
            onClicked: dialog.close()
        },
        FilledButton {
            text: "Save"
            enabled: editor.canSave
            onClicked: editor.save(field.text)
        }
    ]
}
