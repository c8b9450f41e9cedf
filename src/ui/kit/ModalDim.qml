import QtQuick
import Varnel

// What a modal dialog lays over the window behind it: black, darker in the dark theme. The kit's
// dialogs and the fallback folder and file pickers share it.
Rectangle {
    color: Theme.alpha("#000000", Theme.dark ? 0.55 : 0.3)
}
