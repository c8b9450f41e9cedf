import QtQuick
import QtQuick.Templates as T
import Varnel

// The kit's scroll bar: 6 pixels thick, rounded 3, a border-coloured thumb shown while the view
// scrolls or the pointer is on it. Use as `T.ScrollBar.vertical: KitScrollBar {}` (T being
// QtQuick.Templates).
T.ScrollBar {
    id: control

    implicitWidth: orientation === Qt.Vertical ? Theme.scrollBarWidth + 4 : 100
    implicitHeight: orientation === Qt.Horizontal ? Theme.scrollBarWidth + 4 : 100
    padding: 2
    minimumSize: 0.08
    hoverEnabled: true
    visible: policy !== T.ScrollBar.AlwaysOff && size < 1.0

    contentItem: Rectangle {
        implicitWidth: Theme.scrollBarWidth
        implicitHeight: Theme.scrollBarWidth
        radius: Theme.scrollBarWidth / 2
        color: control.pressed || control.hovered ? Theme.textFaint : Theme.border
        opacity: control.active || control.policy === T.ScrollBar.AlwaysOn ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 * Theme.motion } }
    }
}
