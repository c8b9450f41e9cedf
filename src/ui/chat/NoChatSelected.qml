import QtQuick
import Varnel

// The right-hand side with no chat open: the brand mark, then what to do next. With no project
// yet, the way to add one.
// In: hasProjects. Out: addProjectRequested() from the "Add project" button.
Rectangle {
    id: placeholder

    property bool hasProjects: false
    signal addProjectRequested()

    color: Theme.background

    Column {
        anchors.centerIn: parent
        width: Math.min(440, placeholder.width - 48)
        spacing: 12

        BrandMark {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 44
        }
        Item {
            width: 1
            height: 4
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: placeholder.hasProjects ? "Pick a chat" : "Add a project to start"
            font: Theme.weighted(Theme.titleMedium, 600)
            wrapMode: Text.Wrap
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: placeholder.hasProjects ? "Choose a chat in the sidebar, or start a new one."
                : "A project is a folder on your computer. The agents work inside it and take over from each other when one runs out."
            color: Theme.textMuted
            wrapMode: Text.Wrap
        }
        Item {
            visible: !placeholder.hasProjects
            width: 1
            height: 8
        }
        FilledButton {
            objectName: "addProjectButton"
            visible: !placeholder.hasProjects
            anchors.horizontalCenter: parent.horizontalCenter
            iconName: "create_new_folder"
            text: "Add project"
            onClicked: placeholder.addProjectRequested()
        }
    }
}
