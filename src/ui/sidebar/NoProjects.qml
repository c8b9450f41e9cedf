import QtQuick
import Varnel

// What the project list shows before the first project: a line and the button that adds one.
Column {
    id: block

    signal addProject()

    spacing: 10
    topPadding: 4
    leftPadding: 10

    KitText {
        text: qsTr("No projects yet.")
        font: Theme.bodySmall
        color: Theme.textMuted
    }
    OutlinedButton {
        objectName: "addFirstProject"
        iconName: "add"
        text: qsTr("Add project")
        onClicked: block.addProject()
    }
}
