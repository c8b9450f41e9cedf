import QtQuick
import QtQuick.Templates as T
import Varnel

// The composer's circular button (34 px): an icon on a filled circle. Its colours follow the
// state over 200 ms. An inactive button shows but takes no tap (its tooltip still shows).
T.AbstractButton {
    id: control

    property string tooltip: ""
    property string iconName: ""
    property color fillColor: Theme.accent
    property color iconColor: Theme.onAccent
    property bool active: true

    signal tapped()

    implicitWidth: 34
    implicitHeight: 34
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: tooltip
    Accessible.role: Accessible.Button

    onClicked: {
        if (active)
            tapped()
    }

    background: Rectangle {
        radius: width / 2
        color: control.fillColor
        Behavior on color { ColorAnimation { duration: 200 * Theme.motion } }
        // A slight lift while hovered, on active buttons only; a press shows nothing more.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.dark ? "#ffffff" : "#000000"
            opacity: control.active && control.hovered ? 0.08 : 0
            Behavior on opacity { NumberAnimation { duration: 120 * Theme.motion } }
        }
    }

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            size: 20
            color: control.iconColor
            Behavior on color { ColorAnimation { duration: 200 * Theme.motion } }
        }
    }

    HoverTip {
        text: control.tooltip
    }
}
