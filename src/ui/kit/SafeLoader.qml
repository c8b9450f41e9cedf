import QtQuick
import Varnel

// Loads a view; when the view fails while it is being built, its place shows a short apology and
// the rest of the window keeps working.
Item {
    id: root

    readonly property Item item: loader.item as Item
    readonly property bool failed: loader.status === Loader.Error
    property string _shownKey: "\u0000"

    // Shows the view of the file with these initial property values, made anew only when the key
    // differs from the shown one's (so an unrelated change never rebuilds a screen); "" shows nothing.
    function show(key, source, properties) {
        if (key === _shownKey)
            return
        _shownKey = key
        if (source === "")
            loader.source = ""
        else
            loader.setSource(source, properties || {})
    }

    Loader {
        id: loader
        anchors.fill: parent
    }

    KitText {
        visible: root.failed
        anchors.fill: parent
        anchors.margins: 16
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
        font.pixelSize: 13
        text: "Something went wrong displaying this part. Try reopening the chat."
    }
}
