import QtQuick
import QtQuick.Layouts
import Varnel

// The chat's error, above the messages: centred, at most 808 wide, a box tinted with the danger
// colour, the message selectable, and a close button "Dismiss".
// In: message. Out: dismissed() when the close button is tapped.
Item {
    id: banner

    property string message: ""
    signal dismissed()

    implicitHeight: box.implicitHeight + 16

    Rectangle {
        id: box
        objectName: "errorBanner"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        width: Math.min(808, banner.width - 48)
        implicitHeight: row.implicitHeight + 16
        radius: Theme.radius
        color: Theme.alpha(Theme.danger, 0.08)
        border.width: 1
        border.color: Theme.alpha(Theme.danger, 0.30)

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 6
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 10

            Icon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 7
                name: "error_outline"
                color: Theme.danger
            }
            TextEdit {
                objectName: "errorText"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                text: banner.message
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: Theme.bodyMedium
                color: Theme.textPrimary
                selectionColor: Theme.selection
                selectedTextColor: Theme.textPrimary
            }
            IconButton {
                objectName: "dismissError"
                Layout.alignment: Qt.AlignTop
                iconName: "close"
                tooltip: "Dismiss"
                onClicked: banner.dismissed()
            }
        }
    }
}
