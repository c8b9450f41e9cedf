import QtQuick
import QtTest
import Varnel

// The kit's behaviour that lives in QML: the filter field, the password field, the
// confirmation's answers, tooltips on disabled controls, the toast host and the command box.
Item {
    id: root
    width: 800
    height: 600

    OutlinedField {
        id: digits
        width: 200
        allowedCharacters: "[0-9]"
    }

    PasswordField {
        id: password
        y: 60
        width: 200
    }

    FilledButton {
        id: disabledButton
        y: 120
        text: "Disabled"
        enabled: false
        tooltip: "Not now"
    }

    ConfirmDialog {
        id: confirm
        title: "Delete this chat?"
        actionText: "Delete"
        danger: true
    }

    CommandBox {
        id: commandBox
        y: 180
        width: 400
        command: "some-cli login   (opens a browser)"
    }

    ToastHost {
        id: toastHost
        anchors.fill: parent
    }

    SignalSpy {
        id: answers
        target: confirm
        signalName: "answered"
    }

    TestCase {
        name: "Kit"
        when: windowShown

        function init() {
            Toasts.clear()
            answers.clear()
        }

        function test_filterFieldDropsRefusedCharactersOnly() {
            digits.text = ""
            digits.forceActiveFocus()
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_2)
            compare(digits.text, "12")
            compare(digits.cursorPosition, 2)
            keyClick(Qt.Key_Home)
            keyClick(Qt.Key_X)
            keyClick(Qt.Key_9)
            compare(digits.text, "912")
            compare(digits.cursorPosition, 1)
        }

        function test_passwordFieldHidesAndItsClearedKeyStaysGone() {
            password.forceActiveFocus()
            keySequence("s")
            keySequence("e")
            keySequence("c")
            compare(password.text, "sec")
            compare(password.echoMode, TextInput.Password)
            // Nothing shows the key: a click where a reveal button would sit leaves it obscured.
            mouseClick(password, password.width - 18, 19)
            compare(password.echoMode, TextInput.Password)
            compare(password.displayText, "\u2022\u2022\u2022")
            verify(password.inputMethodHints & Qt.ImhNoPredictiveText)
            verify(password.inputMethodHints & Qt.ImhSensitiveData)
            password.clearKey()
            compare(password.text, "")
            password.undo()
            keySequence(StandardKey.Undo)
            compare(password.text, "")
        }

        function test_confirmationSaysYesOnlyThroughItsActionButton() {
            const ways = [
                { name: "escape", act: () => keyClick(Qt.Key_Escape), yes: false },
                { name: "outside", act: () => mouseClick(root, 5, 590), yes: false },
                { name: "cancel", act: () => mouseClick(findChild(confirm.contentItem, "cancelButton")), yes: false },
                { name: "close", act: () => confirm.close(), yes: false },
                { name: "action", act: () => mouseClick(findChild(confirm.contentItem, "actionButton")), yes: true },
            ]
            for (const way of ways) {
                answers.clear()
                confirm.ask()
                tryCompare(confirm, "opened", true)
                way.act()
                tryCompare(confirm, "visible", false)
                compare(answers.count, 1, way.name)
                compare(answers.signalArguments[0][0], way.yes, way.name)
            }
        }

        function test_disabledControlsShowTheirTooltip() {
            mouseMove(disabledButton, 10, 10)
            mouseMove(disabledButton, 12, 12)
            tryVerify(() => {
                for (let i = 0; i < disabledButton.children.length; ++i) {
                    if (disabledButton.children[i].shown)
                        return true
                }
                return false
            }, 2000)
            mouseMove(root, 700, 500)
        }

        function test_commandBoxCopiesTheCommandAndSaysSo() {
            mouseClick(findChild(commandBox, "copyButton"))
            compare(App.clipboardText(), "some-cli login")
            compare(Toasts.current, "Copied: some-cli login")
            verify(Toasts.showing)
            const toast = findChild(toastHost, "toast")
            tryCompare(toast, "opacity", 1)
        }
    }
}
