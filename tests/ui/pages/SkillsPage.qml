import QtQuick
import Varnel

// The skills dialog over an empty page, with the window's toasts, for the screenshots. The
// functions drive it as the user would.
Rectangle {
    id: page

    property string projectDir: ""
    readonly property alias dialog: dialog
    readonly property bool listReady: dialog.opened && !dialog.model.loading
    readonly property var editor: dialog.editor

    color: Theme.background

    function openDialog() {
        if (!dialog.visible)
            dialog.open()
    }
    function openNewEditor() {
        openDialog()
        dialog.openEditor({}, "")
    }
    function openImport(name, body, source) {
        openDialog()
        dialog.openEditor({name: name, description: "", body: body, scope: "global"}, source)
    }
    function typeAndSave(name, body) {
        editor.nameField.text = name
        editor.bodyField.text = body
        editor.save()
    }
    function openLinkDialog(text) {
        openDialog()
        dialog.urlDialog.open()
        dialog.urlDialog.field.text = text
    }
    function download(text) {
        openDialog()
        dialog.model.download(text)
    }

    SkillsDialog {
        id: dialog
        projectDir: page.projectDir
    }

    ToastHost {
        anchors.fill: parent
    }
}
