import QtQuick
import Varnel

// One tool the live reply runs: an arrow turning down and right, the tool's name and, two spaces
// on, its detail; one line, cut with an ellipsis.
Item {
    id: line

    property string name: ""
    property string detail: ""

    implicitHeight: 20
    implicitWidth: arrow.width + 6 + nameText.implicitWidth + detailText.implicitWidth

    Icon {
        id: arrow
        name: "subdirectory_arrow_right"
        size: 14
        color: Theme.textFaint
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        id: nameText
        anchors.left: arrow.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, line.width - x)
        text: line.name
        textFormat: Text.PlainText
        font: Theme.mono(12)
        color: Theme.textMuted
        elide: Text.ElideRight
    }
    Text {
        id: detailText
        visible: line.detail !== "" && width > 0
        anchors.left: nameText.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, line.width - x)
        text: "  " + line.detail
        textFormat: Text.PlainText
        font: Theme.mono(12)
        color: Theme.textFaint
        elide: Text.ElideRight
    }
}
