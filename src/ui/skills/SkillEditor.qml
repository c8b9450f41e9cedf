pragma ComponentBehavior: Bound
import QtQuick
import Varnel

// Writes one skill: a new one (skill empty), an existing one, or an import (importedFrom set) that
// the user reads before installing it. The fields are filled once, when it is made. "Save" /
// "Install" writes the file and closes; a refused name or a failed write keeps it open with the
// fields as typed. The opener makes one per opening and reloads its list when it closes.
ModalDialog {
    id: dialog

    // The open project's folder; "" without one (no scope choice, saved globally).
    property string projectDir: ""
    // The skill as SkillsDialogModel.skillFor() or importReady gives it; {} for a new skill.
    property var skill: ({})
    // The file name or link of an import; "" otherwise.
    property string importedFrom: ""

    // For whoever drives the dialog (tests type through these).
    readonly property alias model: editor
    readonly property alias nameField: nameField
    readonly property alias descriptionField: descriptionField
    readonly property alias bodyField: bodyField

    title: editor.title
    width: Math.min(parent ? parent.width - 48 : 720, 720)

    // Puts the text at the instructions' selection (at their end before the user placed a caret),
    // leaving the focus where it was.
    function insertVariable(text) {
        // The field's own TextEdit: cursor, selection and insert() live there.
        const area = bodyField.area
        const at = editor.insertion(area.length, area.selectionStart, area.selectionEnd, bodyField.caretPlaced, text.length)
        if (at.end > at.start)
            area.remove(at.start, at.end)
        area.insert(at.start, text)
        area.cursorPosition = at.caret
    }

    SkillEditorModel {
        id: editor
        scope: App.scope
        projectDir: dialog.projectDir
        skill: dialog.skill
        importedFrom: dialog.importedFrom
        onSaved: dialog.close()
    }

    SkillNameFormatter {
        id: formatter
    }

    Component.onCompleted: {
        nameField.text = editor.initialName
        descriptionField.text = editor.initialDescription
        bodyField.text = editor.initialBody
    }
    onOpened: nameField.forceActiveFocus()

    FormScroller {
        id: scroller
        fadeName: "skill-editor-more-below"
        width: parent.width
        // The window's height less the title, the buttons and the margins around the dialog.
        height: Math.min(form.implicitHeight, (dialog.parent ? dialog.parent.height : 820) - 180)
        contentWidth: width
        contentHeight: form.implicitHeight
        interactive: contentHeight > height

        Column {
            id: form
            width: scroller.width - (scroller.interactive ? 12 : 0)
            spacing: 14

            Rectangle {
                visible: dialog.importedFrom !== ""
                width: parent.width
                height: bannerText.implicitHeight + 24
                radius: Theme.radius
                color: Theme.alpha(Theme.accent, 0.1)
                border.width: 1
                border.color: Theme.alpha(Theme.accent, 0.4)
                KitText {
                    id: bannerText
                    x: 12
                    y: 12
                    width: parent.width - 24
                    text: editor.bannerText
                    wrapMode: Text.Wrap
                }
            }

            Row {
                width: parent.width
                spacing: 12

                Column {
                    id: commandColumn
                    width: Math.min(240, (parent.width - parent.spacing) * 0.4)
                    spacing: 6
                    FieldLabel { text: "Command" }
                    OutlinedField {
                        id: nameField
                        objectName: "skill-name"
                        width: parent.width
                        prefixText: "/"
                        font: Theme.mono(13)
                        placeholderText: "review"
                        onTextEdited: {
                            // Without a selection its ends may still tell an earlier one: the caret is all.
                            const anchor = selectedText === "" ? cursorPosition
                                : cursorPosition === selectionStart ? selectionEnd : selectionStart
                            const edit = formatter.format(text, cursorPosition, anchor)
                            if (edit.text !== text) {
                                text = edit.text
                                select(edit.anchor, edit.cursor)
                            }
                        }
                        onAccepted: dialog.save()
                    }
                }

                Column {
                    width: parent.width - parent.spacing - commandColumn.width
                    spacing: 6
                    FieldLabel { text: "Description" }
                    OutlinedField {
                        id: descriptionField
                        objectName: "skill-description"
                        width: parent.width
                        placeholderText: "Review the current changes"
                        onAccepted: dialog.save()
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 6
                FieldLabel { text: "Instructions for the agent" }
                OutlinedTextArea {
                    id: bodyField
                    objectName: "skill-body"
                    // The user has put the caret somewhere: chips go there from now on.
                    property bool caretPlaced: false
                    width: parent.width
                    font: Theme.mono(12.5)
                    pixelSize: 12.5
                    minLines: 8
                    maxLines: 16
                    placeholderText: "Review these changes for bugs and missing tests.\nList problems by severity.\n\n{git_diff}"
                    Connections {
                        target: bodyField.area
                        function onActiveFocusChanged() {
                            if (bodyField.area.activeFocus)
                                bodyField.caretPlaced = true
                        }
                    }
                }
            }

            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: editor.variables
                    delegate: Chip {
                        required property var modelData
                        objectName: "chip-" + modelData.label
                        text: modelData.label
                        tooltip: modelData.tooltip
                        labelFont: Theme.mono(12)
                        // Tapping a chip leaves the caret and the selection in the instructions.
                        focusPolicy: Qt.NoFocus
                        onClicked: dialog.insertVariable(modelData.label)
                    }
                }
            }

            Column {
                visible: editor.showScopeChoice
                width: parent.width
                spacing: 6
                SegmentedChoice {
                    objectName: "skill-scope"
                    options: [{value: "project", label: "This project"}, {value: "global", label: "All projects"}]
                    currentValue: editor.skillScope
                    onActivated: value => editor.setSkillScope(value)
                }
                KitText {
                    width: parent.width
                    text: editor.scopeHint
                    font: Theme.bodySmall
                    color: Theme.textFaint
                    wrapMode: Text.Wrap
                }
            }

            KitText {
                objectName: "skill-error"
                visible: editor.errorText !== ""
                width: parent.width
                text: editor.errorText
                font: Theme.bodySmall
                color: Theme.danger
                wrapMode: Text.Wrap
            }
        }
    }

    function save() {
        editor.save(nameField.text, descriptionField.text, bodyField.text)
    }

    actions: [
        TextButton {
            text: "Cancel"
            onClicked: dialog.close()
        },
        FilledButton {
            objectName: "saveButton"
            text: editor.saveLabel
            enabled: !editor.saving
            onClicked: dialog.save()
        }
    ]
}
