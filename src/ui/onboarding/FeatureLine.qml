import QtQuick
import Varnel

// One line of the welcome page: a muted icon and its text.
Row {
    id: line

    property string iconName: ""
    property string text: ""

    spacing: 12

    Icon {
        name: line.iconName
        size: 18
        color: Theme.textMuted
        anchors.verticalCenter: parent.verticalCenter
    }
    KitText {
        width: line.width - 30
        text: line.text
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        anchors.verticalCenter: parent.verticalCenter
    }
}
