import QtQuick
import QtQuick.Controls.Material
import Varnel

// The root view. It fills the host's window in the theme's background; the screens go inside.
Pane {
    anchors.fill: parent
    padding: 0
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent
    background: Rectangle { color: Theme.background }

    ToastHost {
        anchors.fill: parent
    }
}
