import QtQuick
import Varnel

// The terms box of the project page: a checkbox and the statement the user agrees to, with the
// addresses of the terms and privacy pages as plain text. A tap on the checkbox sets the new
// value (checkToggled(value)); a tap anywhere else on the box toggles it (boxTapped()).
Rectangle {
    id: box

    property bool checked: false
    property string statement: ""
    property string links: ""
    signal checkToggled(bool value)
    signal boxTapped()

    objectName: "consent"
    implicitHeight: Math.max(texts.implicitHeight, check.height) + 28
    radius: Theme.radius + 4
    color: "transparent"
    border.width: 1
    border.color: checked ? Theme.textMuted : Theme.border
    activeFocusOnTab: true

    Keys.onSpacePressed: box.boxTapped()

    // Mouse areas rather than tap handlers: the checkbox's takes its press, so a tap on it is
    // not also a tap on the box.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: box.boxTapped()
    }

    Rectangle {
        id: check
        objectName: "consent-check"
        x: 14
        y: 15
        width: 18
        height: 18
        radius: 4
        color: box.checked ? Theme.accent : "transparent"
        border.width: box.checked ? 0 : 1.5
        border.color: Theme.textMuted

        Icon {
            anchors.centerIn: parent
            visible: box.checked
            name: "check"
            size: 14
            color: Theme.onAccent
        }
        MouseArea {
            anchors.fill: parent
            anchors.margins: -4
            cursorShape: Qt.PointingHandCursor
            onClicked: box.checkToggled(!box.checked)
        }
    }

    Column {
        id: texts
        anchors.left: check.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 14
        y: 14
        spacing: 6
        KitText {
            width: texts.width
            text: box.statement
            font: Theme.bodySmall
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        KitText {
            width: texts.width
            text: box.links
            font: Theme.bodySmall
            color: Theme.textMuted
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
    }
}
