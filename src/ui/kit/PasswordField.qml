import QtQuick
import Varnel

// A field for a secret key: hidden as it is typed, no prediction, suggestions or capitals from
// the input method, and clearKey() empties it so that no undo brings the key back. The eye
// button shows the key while it is pressed down on.
OutlinedField {
    id: control

    property bool revealed: false

    echoMode: revealed ? TextInput.Normal : TextInput.Password
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    rightPadding: 12 + eye.width
    persistentSelection: false
    // The bullet of the typeface itself: the default black circle comes from a fallback font.
    passwordCharacter: "\u2022"

    // Setting the text, rather than clearing it, also drops the undo history.
    function clearKey() {
        text = ""
        revealed = false
    }

    IconButton {
        id: eye
        x: control.width - width - 3
        y: 3
        width: 32
        height: 32
        iconSize: 16
        iconName: control.revealed ? "visibility_off" : "visibility"
        tooltip: control.revealed ? qsTr("Hide key") : qsTr("Show key")
        focusPolicy: Qt.NoFocus
        onClicked: control.revealed = !control.revealed
    }
}
