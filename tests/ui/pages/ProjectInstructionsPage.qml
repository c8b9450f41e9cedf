import QtQuick
import Varnel

// Opens the project instructions dialog over an empty page, for the screenshots.
Rectangle {
    id: page

    property string folder: ""
    readonly property bool loaded: dialog.opened && !dialog.editor.loading
    readonly property string saveError: dialog.editor.saveError

    color: Theme.background

    function openDialog() { dialog.open() }
    function typeAndSave(text) {
        dialog.field.text = text
        dialog.editor.save(dialog.field.text)
    }

    ProjectInstructionsDialog {
        id: dialog
        folder: page.folder
        projectName: "shop"
    }
}
