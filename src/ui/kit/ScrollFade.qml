import QtQuick
import Varnel

// A fade over the bottom edge of a scrolling view while more lies below it, so that a row cut in
// half reads as "there is more" and not as the end. It puts itself on the view (not on its
// content, so it stays at the edge); declare it inside the Flickable:
//   Flickable { id: scroller; …; ScrollFade { flickable: scroller } }
Rectangle {
    id: fade

    required property Flickable flickable
    // What the view stands on; the fade ends in it.
    property color color: Theme.surface
    // Room left at the right for the view's scroll bar.
    property real barRoom: 12
    readonly property bool moreBelow: flickable.contentHeight - flickable.contentY - flickable.height > 1

    parent: flickable
    anchors.left: parent ? parent.left : undefined
    anchors.bottom: parent ? parent.bottom : undefined
    width: flickable.width - barRoom
    height: 32
    z: 1
    visible: moreBelow
    gradient: Gradient {
        GradientStop { position: 0.0; color: Theme.alpha(fade.color, 0) }
        GradientStop { position: 1.0; color: fade.color }
    }
}
