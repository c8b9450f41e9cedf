import QtQuick
import Varnel

// A 1-pixel line in border between groups of rows, with a little space around it.
Item {
    implicitWidth: 100
    implicitHeight: 9
    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: Theme.border
    }
}
