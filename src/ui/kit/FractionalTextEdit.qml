pragma ComponentBehavior: Bound
import QtQuick
import Varnel

// An editable or selectable plain text of any number of lines at a size in logical pixels that
// need not be whole (the composer's 14.5, the editors' 12.5). The font engine takes whole pixel
// sizes only, so a fractional size is laid out at a whole multiple (twice for a half pixel, see
// Kit.drawScale) and drawn scaled down, as FractionalText does for one line. Caret, selection,
// the pointer and the input method all work through the scale.
//
// Everything here is in drawn pixels: the item's size, the paddings, contentHeight, fontHeight,
// cursorRectangle, positionAt() and positionToRectangle(). `edit` is the TextEdit itself, in its
// own (layout) pixels, for what this item does not pass on (the document, for one). Keys reach
// keyPressed(event) before the text does: set event.accepted to keep one from it.
//
// A view that shows a rich document at fractional sizes (the message body) can use it the same
// way: set drawScale to 0.5 and give the document's fonts twice their sizes.
FocusScope {
    id: root

    property alias text: edit.text
    // Family and weight; the size is pixelSize, the font's own unless set.
    property font font: Theme.bodyMedium
    property real pixelSize: font.pixelSize
    // The scale the text is drawn at: 1 for a whole size, else what makes the laid out size whole.
    property real drawScale: Kit.drawScale(pixelSize)
    // Lines spaced at this multiple of their own height (1.5 for the composer's); 1 leaves the
    // document's spacing alone.
    property real lineHeight: 1
    property alias color: edit.color
    property alias selectionColor: edit.selectionColor
    property alias selectedTextColor: edit.selectedTextColor
    property alias readOnly: edit.readOnly
    property alias wrapMode: edit.wrapMode
    property alias textFormat: edit.textFormat
    property alias selectByMouse: edit.selectByMouse
    property alias persistentSelection: edit.persistentSelection
    property alias horizontalAlignment: edit.horizontalAlignment
    property real topPadding: 0
    property real bottomPadding: 0
    property real leftPadding: 0
    property real rightPadding: 0

    // The caret: a bar of cursorWidth in cursorColor, as tall as its line unless cursorHeight is
    // set, shown while the text has the keys and cursorShown holds.
    property color cursorColor: Theme.accent
    property real cursorWidth: 1
    property real cursorHeight: 0
    property bool cursorShown: true

    // Shown while there is no text and nothing being composed; `placeholder` is its Text item, for
    // an object name, an elide or a line limit.
    property string placeholderText: ""
    property color placeholderColor: Theme.textFaint
    readonly property alias placeholder: hint

    readonly property alias edit: edit
    readonly property alias length: edit.length
    readonly property alias lineCount: edit.lineCount
    readonly property alias selectedText: edit.selectedText
    readonly property alias selectionStart: edit.selectionStart
    readonly property alias selectionEnd: edit.selectionEnd
    readonly property alias preeditText: edit.preeditText
    property alias cursorPosition: edit.cursorPosition
    readonly property real contentHeight: edit.contentHeight * drawScale
    readonly property real contentWidth: edit.contentWidth * drawScale
    // The height of one line of the font, without the spacing.
    readonly property real fontHeight: metrics.height * drawScale
    readonly property rect cursorRectangle: Qt.rect(edit.cursorRectangle.x * drawScale,
                                                    edit.cursorRectangle.y * drawScale,
                                                    edit.cursorRectangle.width * drawScale,
                                                    edit.cursorRectangle.height * drawScale)

    signal keyPressed(var event)

    function positionAt(x, y) {
        return edit.positionAt(x / drawScale, y / drawScale)
    }
    function positionToRectangle(position) {
        const r = edit.positionToRectangle(position)
        return Qt.rect(r.x * drawScale, r.y * drawScale, r.width * drawScale, r.height * drawScale)
    }
    function insert(position, text) { edit.insert(position, text) }
    function remove(start, end) { edit.remove(start, end) }
    function select(start, end) { edit.select(start, end) }
    function selectAll() { edit.selectAll() }
    function clear() { edit.clear() }

    implicitWidth: edit.implicitWidth * drawScale
    implicitHeight: edit.implicitHeight * drawScale

    FontMetrics {
        id: metrics
        font: edit.font
    }

    TextEdit {
        id: edit
        width: root.width / root.drawScale
        height: root.height / root.drawScale
        scale: root.drawScale
        transformOrigin: Item.TopLeft
        focus: true
        font: Theme.sized(root.font, Math.round(root.pixelSize / root.drawScale))
        topPadding: root.topPadding / root.drawScale
        bottomPadding: root.bottomPadding / root.drawScale
        leftPadding: root.leftPadding / root.drawScale
        rightPadding: root.rightPadding / root.drawScale
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: Theme.textPrimary
        selectionColor: Theme.selection
        selectedTextColor: Theme.textPrimary

        Keys.onPressed: (event) => root.keyPressed(event)

        // An item of the cursor's own inside the one the text moves and sizes to its line, so
        // that a caret shorter than a spaced line keeps its height.
        cursorDelegate: Item {
            width: root.cursorWidth / root.drawScale
            visible: edit.activeFocus && edit.cursorVisible && root.cursorShown
            Rectangle {
                width: parent.width
                height: root.cursorHeight > 0 ? root.cursorHeight / root.drawScale : parent.height
                color: root.cursorColor
            }
        }

        TextLineHeight {
            document: root.lineHeight !== 1 ? edit.textDocument : null
            factor: root.lineHeight
        }

        Text {
            id: hint
            x: edit.leftPadding
            y: edit.topPadding
            width: edit.width - edit.leftPadding - edit.rightPadding
            visible: edit.length === 0 && edit.preeditText === "" && text !== ""
            text: root.placeholderText
            textFormat: Text.PlainText
            font: edit.font
            color: root.placeholderColor
            wrapMode: Text.Wrap
        }
    }
}
