import QtQuick
import QtQuick.Layouts
import Varnel

// One setting: a bold title, its explanatory line and a control at the right (the child). Every
// tile but the last of its group has a thin divider under it.
Item {
    id: tile

    property string title: ""
    property string line: ""
    property bool last: false
    default property alias control: controlSlot.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: row.implicitHeight + 28

    RowLayout {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3
            KitText {
                Layout.fillWidth: true
                text: tile.title
                font: Theme.weighted(Theme.bodyMedium, 600)
                wrapMode: Text.Wrap
            }
            KitText {
                Layout.fillWidth: true
                visible: text !== ""
                text: tile.line
                font: Theme.bodySmall
                color: Theme.textMuted
                wrapMode: Text.Wrap
            }
        }
        Item {
            id: controlSlot
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }

    Rectangle {
        visible: !tile.last
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: 1
        color: Theme.border
    }
}
