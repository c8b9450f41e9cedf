import QtQuick
import QtTest
import Varnel

// The chat-model dialog: what it opens with, the chips, and what it answers its caller.
Item {
    id: root
    width: 800
    height: 600

    ChatModelDialog {
        id: dialog
        agentId: "claude"
        currentModel: "opus"
    }

    SignalSpy {
        id: chosen
        target: dialog
        signalName: "chosen"
    }

    SignalSpy {
        id: cancelled
        target: dialog
        signalName: "cancelled"
    }

    TestCase {
        name: "ChatModelDialog"
        when: windowShown

        function field() {
            return findChild(dialog.contentItem, "model-field")
        }
        function chip(name) {
            return findChild(dialog.contentItem, "model-chip-" + name)
        }
        function help() {
            return findChild(dialog.contentItem, "model-help")
        }
        function useModel() {
            mouseClick(findChild(dialog.contentItem, "useModelButton"))
        }
        function openDialog(current) {
            dialog.currentModel = current
            dialog.open()
            tryCompare(dialog, "opened", true)
        }

        function init() {
            chosen.clear()
            cancelled.clear()
        }
        function cleanup() {
            if (dialog.visible)
                dialog.close()
            tryCompare(dialog, "visible", false)
        }

        function test_opensWithTheChatsModelAndItsChipHighlighted() {
            openDialog("opus")
            compare(dialog.title, "Claude Code model in this chat")
            compare(field().text, "opus")
            compare(field().placeholderText, "The CLI's default")
            verify(chip("opus").selected)
            verify(!chip("sonnet").selected)
            compare(help().text, "Pick one or type any model name. Leave it empty to use the CLI's default. Other chats are not changed.")
        }

        function test_aTappedChipFillsTheFieldAndOneLetterLessDropsTheHighlight() {
            openDialog("")
            mouseClick(chip("sonnet"))
            compare(field().text, "sonnet")
            verify(chip("sonnet").selected)
            field().forceActiveFocus()
            field().cursorPosition = field().text.length
            keyClick(Qt.Key_Backspace)
            compare(field().text, "sonne")
            verify(!chip("sonnet").selected)
        }

        function test_aRefusedNameKeepsTheDialogOpenWithTheErrorLine() {
            const refused = "Use letters, digits and . _ - : / @ [ ] only (no spaces)."
            const names = ["two words", "m".repeat(101), "-m"]
            openDialog("")
            for (const name of names) {
                field().text = name
                useModel()
                compare(help().text, refused, name)
                verify(dialog.opened, name)
            }
            compare(chosen.count, 0)
            // The error stays until the dialog closes, and is gone when it opens again.
            field().text = "opus"
            compare(help().text, refused)
            dialog.close()
            tryCompare(dialog, "visible", false)
            openDialog("")
            verify(help().text.startsWith("Pick one"))
        }

        function test_answersTheTrimmedNameOrEmptyForTheDefault() {
            const cases = [["  fable  ", "fable"], ["", ""], ["   ", ""], ["openai/gpt:latest@eu[1m]", "openai/gpt:latest@eu[1m]"]]
            for (const [typed, answer] of cases) {
                chosen.clear()
                openDialog("opus")
                field().text = typed
                useModel()
                tryCompare(dialog, "visible", false)
                compare(chosen.count, 1, typed)
                compare(chosen.signalArguments[0][0], answer, typed)
                compare(cancelled.count, 0)
            }
        }

        function test_enterInTheFieldUsesTheModel() {
            openDialog("")
            field().forceActiveFocus()
            field().text = "sonnet"
            keyClick(Qt.Key_Return)
            tryCompare(dialog, "visible", false)
            compare(chosen.count, 1)
            compare(chosen.signalArguments[0][0], "sonnet")
        }

        function test_cancelAndEscapeAnswerNothing() {
            const ways = [
                () => mouseClick(findChild(dialog.contentItem, "cancelButton")),
                () => keyClick(Qt.Key_Escape),
            ]
            for (const way of ways) {
                cancelled.clear()
                openDialog("opus")
                field().text = "sonnet"
                way()
                tryCompare(dialog, "visible", false)
                compare(cancelled.count, 1)
            }
            compare(chosen.count, 0)
        }
    }
}
