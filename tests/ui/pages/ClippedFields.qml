import QtQuick
import Varnel

// A scrolling view, clipped, whose one-line and multi-line fields lie below its visible part, as
// the lower fields of a long dialog do: nothing of them may show under the view.
Rectangle {
    width: 400
    height: 300
    color: "white"

    Flickable {
        objectName: "view"
        width: 400
        height: 100
        clip: true
        contentHeight: column.height

        Column {
            id: column
            width: parent.width
            Item { width: 1; height: 140 }
            OutlinedField { width: 380; text: "one line below the fold" }
            OutlinedTextArea { objectName: "area"; width: 380; minLines: 2; text: "several lines below the fold" }
        }
    }
}
