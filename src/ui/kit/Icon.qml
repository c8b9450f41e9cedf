import QtQuick
import Varnel

// One glyph of the icon font, named as in Material Icons ("refresh", "content_copy").
Text {
    property string name: ""
    property int size: Theme.iconSize

    text: name
    textFormat: Text.PlainText
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.textMuted
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
