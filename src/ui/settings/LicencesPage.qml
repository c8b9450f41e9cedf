pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Varnel

// "Open-source licenses": every registered notice, the package's name over its text. Covers its
// parent; `closed()` on its back button or Escape.
Rectangle {
    id: page

    signal closed()

    objectName: "licences-page"
    color: Theme.background
    focus: visible
    Keys.onEscapePressed: page.closed()

    // Absorbs presses so nothing under the page reacts.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = false }

    RowLayout {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8
        IconButton {
            objectName: "licences-back"
            iconName: "arrow_back"
            tooltip: qsTr("Back")
            onClicked: page.closed()
        }
        KitText {
            Layout.fillWidth: true
            text: qsTr("Open-source licenses")
            font: Theme.weighted(Theme.titleMedium, 600)
        }
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: list.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: KitScrollBar {}

        ColumnLayout {
            id: list
            width: Math.min(760, flick.width - 48)
            x: (flick.width - width) / 2
            spacing: 24
            Repeater {
                model: App.noticePackages()
                delegate: ColumnLayout {
                    id: notice
                    required property string modelData
                    Layout.fillWidth: true
                    spacing: 8
                    KitText {
                        Layout.fillWidth: true
                        text: notice.modelData
                        font: Theme.weighted(Theme.titleSmall, 700)
                    }
                    TextEdit {
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        text: App.noticeText(notice.modelData)
                        font: Theme.mono(12)
                        color: Theme.textMuted
                        selectionColor: Theme.selection
                    }
                }
            }
        }
    }
}
