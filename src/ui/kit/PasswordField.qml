import QtQuick
import Varnel

// A field for a secret key: obscured as it is typed, with no way to show it, no prediction,
// suggestions or capitals from the input method, and clearKey() empties it so that no undo
// brings the key back.
OutlinedField {
    id: control

    echoMode: TextInput.Password
    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    persistentSelection: false
    // The bullet of the typeface itself: the default black circle comes from a fallback font.
    passwordCharacter: "\u2022"

    // Setting the text, rather than clearing it, also drops the undo history.
    function clearKey() {
        text = ""
    }
}
