pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Varnel

// The user's skills: lists them and is the place to create, edit, delete and import them.
// In: projectDir ("" = no project: only the global skills, and new skills are global). Open with
// open(); `closed` says it went away. It owns its editor, link dialog and confirmation, and
// reloads the list after each of them.
ModalDialog {
    id: dialog

    property string projectDir: ""

    // For whoever drives the dialog (tests).
    readonly property alias model: skills
    readonly property alias urlDialog: urlDialog
    readonly property alias confirmation: confirm
    // The editor while one is open, else null.
    property var editor: null

    title: "Skills"
    width: Math.min(parent ? parent.width - 48 : 680, 680)

    // Opens the editor for a skill as skillFor() gives it ({} for a new one); importedFrom names
    // the file or link of an import.
    function openEditor(skill, importedFrom) {
        if (editor)
            return
        const made = editorComponent.createObject(dialog.parent, {projectDir: dialog.projectDir, skill: skill, importedFrom: importedFrom})
        made.closed.connect(function() {
            made.destroy()
            // Also closed when the window goes away with this dialog.
            if (!dialog)
                return
            dialog.editor = null
            skills.reload()
        })
        editor = made
        made.open()
    }

    function editSkill(name) { openEditor(skills.skillFor(name), "") }

    function askDelete(name) {
        confirm.skillName = name
        confirm.title = skills.deleteTitle(name)
        confirm.message = skills.deleteMessage(name)
        confirm.ask()
    }

    // Whoever closes it (the root view does, for "Show again") closes what it opened over itself.
    onClosed: {
        if (editor)
            editor.close()
        urlDialog.close()
        confirm.close()
    }

    onAboutToShow: {
        skills.clearError()
        skills.reload()
    }

    SkillsDialogModel {
        id: skills
        scope: App.scope
        projectDir: dialog.projectDir
        active: dialog.visible
        onImportReady: (skill, source) => dialog.openEditor(skill, source)
        onDownloadFailed: text => Toasts.show(text)
    }

    Component {
        id: editorComponent
        SkillEditor {}
    }

    UrlDialog {
        id: urlDialog
        onAnswered: text => skills.download(text)
    }

    ConfirmDialog {
        id: confirm
        property string skillName: ""
        actionText: "Delete"
        onAnswered: yes => {
            if (yes)
                skills.removeSkill(skillName)
        }
    }

    KitText {
        width: parent.width
        text: "A skill is a saved set of instructions you run as a slash command, like /review, on whichever agent is active. It is only text sent to the agent: %1 never runs anything from it.".arg(Product.name)
        font: Theme.bodySmall
        color: Theme.textMuted
        wrapMode: Text.Wrap
    }

    Item {
        visible: skills.loading
        width: parent.width
        height: 72
        Spinner {
            objectName: "skills-spinner"
            anchors.centerIn: parent
            size: 22
        }
    }

    Rectangle {
        visible: skills.empty
        width: parent.width
        height: 72
        radius: Theme.radius
        color: "transparent"
        border.width: 1
        border.color: Theme.border
        KitText {
            anchors.centerIn: parent
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            text: "No skills yet. Create one, or import a .md file."
            color: Theme.textFaint
            wrapMode: Text.Wrap
        }
    }

    ListView {
        id: list
        objectName: "skills-list"
        visible: skills.skills.count > 0
        width: parent.width
        height: Math.min(contentHeight, 320)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        // No row is current: a current row brings an invisible highlight that glides after it
        // whenever the row moves or changes size, and the window draws every frame until it arrives.
        currentIndex: -1
        T.ScrollBar.vertical: KitScrollBar {}
        model: skills.skills
        delegate: SkillRow {
            width: list.width - (list.interactive ? 12 : 0)
            onEditRequested: dialog.editSkill(name)
            onDeleteRequested: dialog.askDelete(name)
        }
    }

    // Files of the skills folders that are links leading outside: not read, and why.
    Column {
        objectName: "skills-not-followed"
        visible: skills.notFollowed.length > 0
        width: parent.width
        spacing: 4
        Repeater {
            model: skills.notFollowed
            KitText {
                required property string modelData
                width: parent.width
                text: modelData
                font: Theme.bodySmall
                color: Theme.warning
                wrapMode: Text.Wrap
            }
        }
    }

    KitText {
        objectName: "skills-error"
        visible: skills.errorText !== ""
        width: parent.width
        text: skills.errorText
        font: Theme.bodySmall
        color: Theme.danger
        wrapMode: Text.Wrap
    }

    Row {
        visible: skills.downloading
        spacing: 8
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
        }
        KitText {
            anchors.verticalCenter: parent.verticalCenter
            text: "Downloading…"
            font: Theme.bodySmall
            color: Theme.textMuted
        }
    }

    // The buttons in two groups at the two ends of the row.
    Item {
        width: parent.width
        height: Math.max(leftButtons.implicitHeight, rightButtons.implicitHeight)
        Row {
            id: leftButtons
            spacing: 8
            OutlinedButton {
                objectName: "importFileButton"
                text: "Import file"
                iconName: "description"
                onClicked: skills.importFile()
            }
            OutlinedButton {
                objectName: "fromUrlButton"
                text: "From URL"
                iconName: "link"
                enabled: !skills.downloading
                onClicked: urlDialog.open()
            }
        }
        Row {
            id: rightButtons
            anchors.right: parent.right
            spacing: 8
            TextButton {
                text: "Close"
                onClicked: dialog.close()
            }
            FilledButton {
                objectName: "newSkillButton"
                text: "New skill"
                onClicked: dialog.openEditor({}, "")
            }
        }
    }
}
