import QtQuick
import Varnel

// A failing view beside a working one.
Item {
    width: 400
    height: 300
    readonly property bool failed: loader.failed

    SafeLoader {
        id: loader
        width: 400
        height: 200
        Component.onCompleted: show("broken", Qt.resolvedUrl("BrokenView.qml"), {})
    }
    KitText {
        y: 220
        text: "still here"
    }
}
