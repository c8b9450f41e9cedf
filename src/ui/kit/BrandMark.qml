import QtQuick
import Varnel

// The application's logo, drawn at any size: a rounded square in accent with three strands in
// onAccent that leave the left edge apart and run on together as one line.
Rectangle {
    id: mark

    property real size: 22

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    radius: 0.28 * size
    color: Theme.accent

    // The whole square, so the strands' round ends have room past their 0.6 x size box.
    StrandsPainter {
        anchors.fill: parent
        inset: 0.2 * mark.size
        color: Theme.onAccent
    }
}
