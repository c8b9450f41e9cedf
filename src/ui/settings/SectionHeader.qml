import QtQuick
import QtQuick.Layouts
import Varnel

// A section's title and explanatory line, with an optional button at the right aligned with the
// bottom of the text: put the button in as the child.
RowLayout {
    id: header

    property string title: ""
    property string line: ""
    default property alias trailing: trailingSlot.data

    spacing: 16

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignBottom
        spacing: 4
        KitText {
            Layout.fillWidth: true
            text: header.title
            font: Theme.weighted(Theme.titleLarge, 700)
            elide: Text.ElideRight
        }
        KitText {
            Layout.fillWidth: true
            text: header.line
            color: Theme.textMuted
            wrapMode: Text.Wrap
        }
    }
    Item {
        id: trailingSlot
        Layout.alignment: Qt.AlignBottom
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
        visible: children.length > 0
    }
}
