import QtQuick
import QtQuick.Templates as T
import Varnel

// The scrolling body of a long form or page: its scroll bar stays shown while the content is
// taller than the view and the cut bottom edge fades, so a row cut in half reads as "more below".
// The field the keyboard focus moves to (Tab, a click) is scrolled into view, and reveal(item)
// brings any item of the content into view, the same item again as it grows, until the user
// scrolls himself. Children are the content, as in a Flickable; set contentHeight.
//   FormScroller { id: scroller; contentHeight: form.implicitHeight; Column { id: form } }
Flickable {
    id: scroller

    // What the view stands on; the fade ends in it.
    property alias fadeColor: fade.color
    // The fade's object name, for tests that look for it.
    property alias fadeName: fade.objectName
    // Room kept above and below a revealed item.
    property real revealMargin: 8
    // The item reveal() keeps in view while it grows; null once the user scrolls.
    property Item _revealed: null

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    T.ScrollBar.vertical: KitScrollBar {
        policy: T.ScrollBar.AlwaysOn
        onPressedChanged: if (pressed) scroller._revealed = null
    }

    ScrollFade {
        id: fade
        objectName: "more-below"
        flickable: scroller
    }

    // Scrolls (200 ms, easing out) so that the item is wholly in view, or its top is when it is
    // taller than the view, and keeps it there while it and the content change size.
    function reveal(item) {
        _revealed = item
        _follow(true)
    }

    function _inContent(item) {
        for (let p = item; p; p = p.parent) {
            if (p === scroller.contentItem)
                return true
        }
        return false
    }

    function _follow(animate) {
        const item = _revealed
        if (!item || !_inContent(item) || !item.visible || height <= 0)
            return
        const top = item.mapToItem(contentItem, 0, 0).y - revealMargin
        const bottom = top + item.height + 2 * revealMargin
        let y = contentY
        if (bottom > y + height)
            y = bottom - height
        if (top < y)
            y = top
        y = Math.max(0, Math.min(y, contentHeight - height))
        if (Math.abs(y - (scrolling.running ? scrolling.to : contentY)) < 0.5)
            return
        if (animate) {
            scrolling.to = y
            scrolling.restart()
        } else {
            scrolling.stop()
            contentY = y
        }
    }

    NumberAnimation {
        id: scrolling
        target: scroller
        property: "contentY"
        duration: 200 * Theme.motion
        easing.type: Easing.OutCubic
    }

    // The user's own scrolling ends the following.
    onMovementStarted: {
        scrolling.stop()
        _revealed = null
    }
    onContentHeightChanged: Qt.callLater(scroller._follow, false)
    onHeightChanged: Qt.callLater(scroller._follow, false)
    Connections {
        target: scroller._revealed
        function onHeightChanged() { Qt.callLater(scroller._follow, false) }
        function onYChanged() { Qt.callLater(scroller._follow, false) }
        function onVisibleChanged() { Qt.callLater(scroller._follow, false) }
    }

    // Tab or a click brought the focus to a field of the form: that field comes into view. The
    // editor inside a scrolling field (a text area) brings the whole field's box.
    Connections {
        target: scroller.Window.window
        function onActiveFocusItemChanged() {
            const focused = scroller.Window.activeFocusItem
            if (!focused || !scroller._inContent(focused))
                return
            let shown = focused
            for (let p = focused.parent; p && p !== scroller.contentItem; p = p.parent) {
                if ("contentY" in p && "contentHeight" in p) {
                    shown = p
                    break
                }
            }
            scroller.reveal(shown)
        }
    }
}
