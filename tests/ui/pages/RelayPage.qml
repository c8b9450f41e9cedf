import QtQuick
import Varnel

// The relay held still at one frame, on a page as the welcome page shows it.
Rectangle {
    property real progress: 0
    color: Theme.background

    RelayIllustration {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        playing: false
        progress: parent.progress
    }
}
