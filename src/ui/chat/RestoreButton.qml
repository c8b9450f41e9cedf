import Varnel

// Restores the project's files to the restore point of its row (the chat asks first).
IconButton {
    iconName: "history"
    iconSize: 16
    iconColor: Theme.textFaint
    implicitWidth: 26
    implicitHeight: 26
    tooltip: "Restore files to this point"
}
