pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Varnel

// A multi-line text field in the outlined look of OutlinedField. It is minLines high at least and
// grows with its text up to maxLines, then scrolls, with its scroll bar shown while it can. The
// text scrolls inside the box's padding, so no line is ever drawn cut in half at the box's edge
// when it rests at either end. placeholderText may hold several lines.
// `area` is the editing item (a FractionalTextEdit: cursor, selection, insert() and remove(), in
// drawn pixels).
Item {
    id: root

    property alias text: area.text
    property alias area: area
    // Family and weight; the size is pixelSize, which follows the font's unless set (12.5 for
    // the editors whose text is 12.5: a font holds whole pixel sizes only).
    property alias font: area.font
    property alias pixelSize: area.pixelSize
    property alias readOnly: area.readOnly
    property string placeholderText: ""
    property int minLines: 3
    property int maxLines: 10
    property string errorText: ""

    // The height of a line as the text lays it out (in drawn pixels, a fraction at a fractional
    // size), not the font's own spacing: the box holds whole lines only when it counts the same
    // lines.
    readonly property real lineHeight: area.lineCount > 0 && area.contentHeight > 0
                                       ? area.contentHeight / area.lineCount : area.fontHeight
    // The space between the box's outline and the text, on every side.
    readonly property real inset: 12
    readonly property real boxHeight: Math.max(minLines, Math.min(maxLines, area.lineCount)) * lineHeight
                                      + 2 * inset

    implicitWidth: 320
    implicitHeight: boxHeight + (errorText !== "" ? errorLine.implicitHeight + 4 : 0)

    Rectangle {
        id: box
        width: parent.width
        height: root.boxHeight
        radius: Theme.radius
        color: Theme.background
        border.width: 1
        border.color: root.errorText !== "" ? Theme.danger
                    : area.activeFocus ? Theme.textMuted : Theme.border
        opacity: root.enabled ? 1 : 0.6
    }

    // A press on the padding around the text puts the caret in it, as a press on the text does.
    TapHandler {
        onTapped: area.forceActiveFocus()
    }

    Flickable {
        id: flick
        x: 0
        y: root.inset
        width: box.width
        height: box.height - 2 * root.inset
        clip: true
        contentWidth: width
        contentHeight: area.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        T.ScrollBar.vertical: KitScrollBar {
            objectName: "text-area-scroll-bar"
            policy: T.ScrollBar.AlwaysOn
        }

        // Keeps the caret in view, never scrolling past the text's ends.
        function ensureVisible(r) {
            let y = contentY
            if (y >= r.y)
                y = r.y
            else if (y + height <= r.y + r.height)
                y = r.y + r.height - height
            contentY = Math.max(0, Math.min(y, contentHeight - height))
        }

        // The editor is only as tall as its text: a press in the rest of the box, below the last
        // line, still gives it the keys and puts the caret where the press was (the end of the
        // nearest line), instead of doing nothing.
        MouseArea {
            width: flick.width
            height: Math.max(flick.height, area.implicitHeight)
            cursorShape: Qt.IBeamCursor
            onPressed: mouse => {
                area.forceActiveFocus()
                area.cursorPosition = area.positionAt(mouse.x, mouse.y)
            }
        }

        // A plain TextEdit, not the TextArea template: a TextArea that has been typed into is drawn
        // outside every clipping view around it (Qt 6.4), so its text floated over the buttons of a
        // dialog scrolled past it. Inside the kit's FractionalTextEdit, so that a size of 12.5 is
        // drawn at 12.5 rather than at the 13 the font engine would round it to.
        FractionalTextEdit {
            id: area
            width: flick.width
            leftPadding: root.inset
            rightPadding: root.inset
            font: Theme.bodyMedium
            color: root.enabled ? Theme.textPrimary : Theme.textMuted
            selectionColor: Theme.selection
            selectedTextColor: Theme.textPrimary
            selectByMouse: true
            persistentSelection: true
            placeholderText: root.placeholderText
            placeholderColor: Theme.textFaint
            onCursorRectangleChanged: flick.ensureVisible(cursorRectangle)
        }
    }

    Text {
        id: errorLine
        visible: root.errorText !== ""
        text: root.errorText
        textFormat: Text.PlainText
        font: Theme.bodySmall
        color: Theme.danger
        width: parent.width
        wrapMode: Text.Wrap
        y: box.height + 4
    }
}
