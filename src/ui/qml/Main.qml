import QtQuick
import QtQuick.Controls.Material

// The root view. It fills the host's window.
Pane {
    anchors.fill: parent
    padding: 0
    Material.theme: Material.System
}
