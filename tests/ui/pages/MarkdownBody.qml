import QtQuick
import Varnel

// One finished agent reply, rendered as the message list renders it, on the page's background.
Rectangle {
    id: page

    property string text: ""

    color: Theme.background

    MessageBody {
        objectName: "body"
        x: 20
        y: 20
        width: 520
        text: page.text
        markdown: true
    }
}
