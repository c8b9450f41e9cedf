import QtQuick
import Varnel

// Where the toasts of the Toasts service float: 440 wide, centred near the bottom of the area
// it fills. Place one in the window, above everything else.
Item {
    id: host

    z: 1000

    Rectangle {
        id: toast
        objectName: "toast"
        width: Math.min(Theme.toastWidth, host.width - 32)
        height: label.implicitHeight + 28
        anchors.horizontalCenter: parent.horizontalCenter
        y: host.height - height - 24
        radius: Theme.radius
        color: Theme.toastBackground
        border.width: Theme.dark ? 1 : 0
        border.color: Theme.border
        opacity: Toasts.showing ? 1 : 0
        visible: opacity > 0

        Behavior on opacity { NumberAnimation { duration: 150 * Theme.motion } }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            width: parent.width - 32
            text: Toasts.current
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: Theme.toastText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
        }
    }
}
