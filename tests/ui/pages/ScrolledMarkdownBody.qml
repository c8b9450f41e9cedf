import QtQuick
import Varnel

// A long finished agent reply in a list of its own: a flickable that draws only what is in sight
// of it, as the message list does.
Rectangle {
    id: page

    property string text: ""

    color: Theme.background

    Flickable {
        objectName: "flickable"
        anchors.fill: parent
        clip: true
        contentHeight: body.height + 40

        MessageBody {
            id: body
            objectName: "body"
            x: 20
            y: 20
            width: 520
            text: page.text
            markdown: true
        }
    }
}
