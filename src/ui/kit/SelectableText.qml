import QtQuick
import Varnel

// Text the user can select and copy (an address, a command, a variable's name): plain, read-only
// and wrapped, in the body style and textPrimary unless told otherwise.
TextEdit {
    textFormat: TextEdit.PlainText
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    font: Theme.bodyMedium
    color: Theme.textPrimary
    selectionColor: Theme.selection
    selectedTextColor: Theme.textPrimary
}
