import QtQuick
import Varnel

// In place of every other screen when the database file is there but cannot be used: which file,
// why, and that it was left as it is, with the one way on, quitting. Onboarding over such a file
// would make the user's chats look gone.
// In: file, reason. Out: quitRequested() from the "Quit" button.
Rectangle {
    id: screen

    property string file: ""
    property string reason: ""
    signal quitRequested()

    color: Theme.background

    Column {
        anchors.centerIn: parent
        width: Math.min(520, screen.width - 48)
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
            text: "Your chats cannot be opened"
            font: Theme.weighted(Theme.titleMedium, 600)
            wrapMode: Text.Wrap
        }
        KitText {
            objectName: "databaseReason"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: screen.reason
            wrapMode: Text.Wrap
        }
        Rectangle {
            width: parent.width
            height: fileText.implicitHeight + 20
            radius: Theme.radius
            color: Theme.surface
            border.color: Theme.border

            KitText {
                id: fileText
                objectName: "databaseFile"
                anchors.fill: parent
                anchors.margins: 10
                verticalAlignment: Text.AlignVCenter
                text: screen.file
                font: Theme.mono(12.5, 400)
                wrapMode: Text.WrapAnywhere
            }
        }
        KitText {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "The file has been left exactly as it is. Move it elsewhere or put a backup in its place, then start the app again."
            color: Theme.textMuted
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 8
        }
        FilledButton {
            objectName: "quitButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quit"
            onClicked: screen.quitRequested()
        }
    }
}
