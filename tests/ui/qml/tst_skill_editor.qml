import QtQuick
import QtTest
import Varnel

// The skill editor's fields as the user types into them, its chips, and the link dialog.
Item {
    id: root
    width: 1000
    height: 800

    Component {
        id: editorComponent
        SkillEditor {}
    }

    UrlDialog {
        id: urlDialog
    }

    SignalSpy {
        id: answered
        target: urlDialog
        signalName: "answered"
    }

    TestCase {
        name: "SkillEditor"
        when: windowShown

        property var editor: null

        function openEditor(properties) {
            editor = createTemporaryObject(editorComponent, root, properties)
            editor.open()
            tryCompare(editor, "opened", true)
            return editor
        }
        // The dialogs of the last test go with deleteLater: the event loop deletes them while their
        // engine is still there, instead of leaving them, bindings and all, unfreed.
        function cleanupTestCase() {
            tryVerify(function() { return editor === null })
        }
        function chip(label) {
            return findChild(editor.contentItem, "chip-" + label)
        }

        function test_typedCapitalsAndBlanksBecomeLowerCaseAndDashes() {
            openEditor({})
            const field = editor.nameField
            verify(field.activeFocus)
            keyClick(Qt.Key_C, Qt.ShiftModifier)
            keyClick(Qt.Key_O)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_R, Qt.ShiftModifier)
            compare(field.text, "co-r")
            compare(field.cursorPosition, 4)
            // Typing in the middle keeps the caret where it was.
            field.cursorPosition = 2
            keyClick(Qt.Key_D, Qt.ShiftModifier)
            compare(field.text, "cod-r")
            compare(field.cursorPosition, 3)
        }

        function test_chipsReplaceTheSelectionAndLeaveTheFocus() {
            openEditor({skill: {name: "review", description: "", body: "Check the tests.", scope: "global"}})
            const area = editor.bodyField.area
            // Before the user placed a caret, a chip goes at the end.
            mouseClick(chip("{date}"))
            compare(area.text, "Check the tests.{date}")
            verify(editor.nameField.activeFocus)

            area.forceActiveFocus()
            area.select(6, 9)
            mouseClick(chip("{git_diff}"))
            compare(area.text, "Check {git_diff} tests.{date}")
            compare(area.cursorPosition, 16)
            verify(area.activeFocus)

            // With the caret in the middle it inserts there.
            area.cursorPosition = 5
            mouseClick(chip("{branch}"))
            compare(area.text, "Check{branch} {git_diff} tests.{date}")
            compare(area.cursorPosition, 13)
            verify(area.activeFocus)
        }

        function test_everyVariableHasItsChipAndTooltip() {
            openEditor({})
            const labels = ["{git_diff}", "{git_status}", "{branch}", "{project_name}", "{project_path}", "{date}", "{file:path}"]
            for (let i = 0; i < labels.length; ++i) {
                const found = chip(labels[i])
                verify(found, labels[i])
                verify(found.tooltip.length > 0, labels[i])
                compare(found.focusPolicy, Qt.NoFocus)
            }
            compare(editor.model.variables[5].tooltip, "Today's date (YYYY-MM-DD)")
        }

        function test_scopeChoiceOnlyWithAProject() {
            openEditor({})
            const withoutProject = findChild(editor.contentItem, "skill-scope")
            verify(!withoutProject.visible)
            editor.close()

            openEditor({projectDir: "/work/shop"})
            const choice = findChild(editor.contentItem, "skill-scope")
            verify(choice.visible)
            compare(choice.currentValue, "project")
            choice.activated("global")
            compare(choice.currentValue, "global")
            compare(editor.model.scopeHint, "Saved in Varnel, available in every project.")
        }

        function test_aRefusedNameKeepsTheFieldsAsTyped() {
            openEditor({})
            editor.nameField.text = "plan"
            editor.bodyField.text = "Plan it."
            mouseClick(findChild(editor.contentItem, "saveButton"))
            compare(editor.model.errorText, "\"/plan\" is a built-in command. Pick another name.")
            verify(editor.opened)
            compare(editor.nameField.text, "plan")
            compare(editor.bodyField.text, "Plan it.")
        }

        function test_theLinkDialogAnswersTheTextAsTyped() {
            answered.clear()
            urlDialog.open()
            tryCompare(urlDialog, "opened", true)
            verify(urlDialog.field.activeFocus)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_Return)
            compare(answered.count, 1)
            compare(answered.signalArguments[0][0], " a")
            tryCompare(urlDialog, "visible", false)

            // A new opening starts empty; Escape answers nothing.
            urlDialog.open()
            tryCompare(urlDialog, "opened", true)
            compare(urlDialog.field.text, "")
            keyClick(Qt.Key_Escape)
            tryCompare(urlDialog, "visible", false)
            compare(answered.count, 1)
        }
    }
}
