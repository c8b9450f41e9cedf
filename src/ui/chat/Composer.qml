pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel

// The message field at the bottom of a chat: a growing text field (1 to 10 lines, then it
// scrolls), the round send or stop button, and one status line under them. It keeps no chat
// logic: every key decision is ComposerModel's, and every action goes out as a signal.
//
// Properties in (the chat pane sets them):
//   menuOpen        the slash menu shows rows for the current text
//   streaming       a reply streams or a turn waits (ChatState.isStreaming)
//   inputEnabled    the field takes input (the chat has loaded and has a project folder)
//   agentName       the agent that answers next (hint "Message <agent>", "<agent> is replying")
//   agentColor      its colour (Theme.agentColor(id)), the dot of the status line
//   statusOverride  the queued line while a message waits for a reset; "" for none
// Read:
//   text            the field's text
// Signals out:
//   send(text)      Enter with the menu closed (also while a reply streams, and for blank text:
//                   the pane decides what runs) or a tap on the active send button
//   stop()          a tap on the stop button
//   moveMenu(delta) Down (+1) or Up (-1) while the menu is open
//   pickSelected()  Enter or Tab while the menu is open
//   closeMenu()     Escape while the menu is open
//   edited(text)    the text, the caret or the selection changed (the menu starts over)
// Functions:
//   setText(text)   replaces the text and puts the caret at its end
//   clear()         empties the field
//   focusField()    gives the field the keyboard focus (it takes it by itself when first shown)
FocusScope {
    id: root

    property bool menuOpen: false
    property bool streaming: false
    property bool inputEnabled: true
    property string agentName: ""
    property color agentColor: Theme.accent
    property string statusOverride: ""
    readonly property alias text: field.text

    signal send(string text)
    signal stop()
    signal moveMenu(int delta)
    signal pickSelected()
    signal closeMenu()
    signal edited(string text)

    function setText(value) {
        field.text = value
        field.cursorPosition = field.length
    }
    function clear() {
        field.clear()
    }
    function focusField() {
        field.forceActiveFocus()
    }

    implicitWidth: 760
    implicitHeight: column.implicitHeight

    // The field takes the focus once the composer is in place. A timer of the composer's own: a
    // composer replaced at once (another chat opened) goes with it, where a deferred call would
    // still run on the destroyed one.
    Timer {
        interval: 0
        running: true
        onTriggered: root.focusField()
    }

    ComposerModel {
        id: rules
        text: field.text
        enabled: root.inputEnabled
        streaming: root.streaming
        menuOpen: root.menuOpen
        agentName: root.agentName
        statusOverride: root.statusOverride
        onMoveMenuRequested: (delta) => root.moveMenu(delta)
        onPickRequested: root.pickSelected()
        onCloseMenuRequested: root.closeMenu()
        onSendRequested: root.send(field.text)
        onStopRequested: root.stop()
    }

    ColumnLayout {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 760)
        spacing: 8

        Item {
            id: frame
            Layout.fillWidth: true
            implicitHeight: row.implicitHeight + 16

            // A soft shadow: a few widening, fading outlines under the box.
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    anchors.fill: box
                    anchors.margins: -(index + 1) * 2
                    anchors.topMargin: -(index + 1) * 2 + 3
                    radius: box.radius + (index + 1) * 2
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.alpha("#000000", (Theme.dark ? 0.10 : 0.035) * (4 - index) / 4)
                }
            }

            Rectangle {
                id: box
                objectName: "composerBox"
                anchors.fill: parent
                radius: 20
                color: Theme.surface
                // The same outline focused or not: the caret shows where the keys go.
                border.width: 1
                border.color: Theme.border
            }

            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                anchors.topMargin: 8
                anchors.bottomMargin: 8
                spacing: 8

                Flickable {
                    id: scroller
                    // As tall as the text, from one line to ten; more scroll. An empty field
                    // measures its font rather than its spaced line, hence the one-line floor.
                    readonly property real lineHeight: field.length > 0 && field.lineCount > 0
                        ? field.contentHeight / field.lineCount : field.fontHeight * 1.5
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignBottom
                    Layout.preferredHeight: Math.max(lineHeight, Math.min(field.contentHeight, lineHeight * 10))
                                            + field.topPadding + field.bottomPadding
                    Layout.minimumHeight: 34
                    // Greyed while it takes no input, the hint with it.
                    opacity: root.inputEnabled ? 1 : 0.5
                    contentWidth: width
                    contentHeight: field.height
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    interactive: contentHeight > height
                    T.ScrollBar.vertical: KitScrollBar {}

                    function keepInView(rect) {
                        if (rect.y < contentY)
                            contentY = rect.y
                        else if (rect.y + rect.height > contentY + height)
                            contentY = rect.y + rect.height - height + field.bottomPadding
                    }

                    // At 14.5 pixels, which the font engine alone would draw at 15.
                    FractionalTextEdit {
                        id: field
                        // The spaced line puts its extra half line under the text: move half of
                        // it above, so one line sits in the middle of the box.
                        readonly property real spare: fontHeight * 0.5
                        width: scroller.width
                        height: Math.max(contentHeight + topPadding + bottomPadding, scroller.height)
                        topPadding: 6 + spare / 2
                        bottomPadding: Math.max(0, 6 - spare / 2)
                        rightPadding: 4
                        font.family: Theme.fontFamily
                        pixelSize: 14.5
                        lineHeight: 1.5
                        color: root.inputEnabled ? Theme.textPrimary : Theme.textFaint
                        selectionColor: Theme.selection
                        selectedTextColor: Theme.textPrimary
                        selectByMouse: true
                        persistentSelection: false
                        readOnly: !root.inputEnabled
                        focus: true
                        // As tall as the text, not as its spaced line.
                        cursorWidth: 1.5
                        cursorHeight: fontHeight
                        cursorColor: Theme.accent
                        cursorShown: root.inputEnabled
                        placeholderText: rules.hint
                        placeholderColor: Theme.textFaint
                        placeholder.objectName: "composerHint"
                        placeholder.wrapMode: Text.NoWrap
                        placeholder.elide: Text.ElideRight

                        onKeyPressed: (event) => {
                            event.accepted = rules.handleKey(event.key, event.modifiers)
                        }
                        onTextChanged: root.edited(text)
                        onCursorPositionChanged: root.edited(text)
                        onSelectedTextChanged: root.edited(text)
                        onCursorRectangleChanged: scroller.keepInView(cursorRectangle)
                    }
                }

                ComposerRoundButton {
                    id: button
                    Layout.alignment: Qt.AlignBottom
                    objectName: "composerButton"
                    tooltip: rules.buttonTooltip
                    iconName: rules.buttonMode === ComposerModel.Stop ? "stop" : "arrow_upward"
                    active: rules.buttonMode !== ComposerModel.SendInactive
                    fillColor: rules.buttonMode === ComposerModel.Stop ? Theme.textPrimary
                             : rules.buttonMode === ComposerModel.Send ? Theme.accent : Theme.surfaceRaised
                    iconColor: rules.buttonMode === ComposerModel.Stop ? Theme.background
                             : rules.buttonMode === ComposerModel.Send ? Theme.onAccent : Theme.textFaint
                    onTapped: rules.tapButton()
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 8

            Rectangle {
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: root.agentColor
            }
            KitText {
                objectName: "composerStatus"
                Layout.fillWidth: true
                text: rules.statusText
                font: Theme.bodySmall
                color: rules.statusWarning ? Theme.warning : Theme.textFaint
                maximumLineCount: 1
            }
        }
    }
}
