import QtQuick
import Varnel

// A page's title in large semibold text and its body below, in muted large body text.
Column {
    id: pageTitle

    property string title: ""
    property string body: ""

    spacing: 10

    KitText {
        width: pageTitle.width
        text: pageTitle.title
        font.family: Theme.headlineSmall.family
        font.pixelSize: Theme.headlineSmall.pixelSize
        font.weight: 600
        font.letterSpacing: -0.4
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
    }
    KitText {
        width: pageTitle.width
        text: pageTitle.body
        font: Theme.bodyLarge
        color: Theme.textMuted
        lineHeight: 1.45
        wrapMode: Text.WordWrap
        elide: Text.ElideNone
    }
}
