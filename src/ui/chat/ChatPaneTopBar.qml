import QtQuick
import Varnel

// The chat pane's top bar, 52 high: the chat's title, the project label (the folder as its
// tooltip), "No restore points" when the folder is no git repository, and on the right the
// instructions button and the agent picker.
// In: chatId (for the agent picker), title, projectLabel, folder ("" when the chat has none: no
// label, no button), noRestorePoints. Out: instructionsRequested(), pickerFinished() once the
// agent picker's menu and dialog are closed.
Rectangle {
    id: bar

    required property string chatId
    property string title: ""
    property string projectLabel: ""
    property string folder: ""
    property bool noRestorePoints: false
    signal instructionsRequested()
    signal pickerFinished()

    implicitHeight: 52
    color: Theme.background

    // Laid out by hand: this Qt's row layout kept the first places it gave, so the parts that
    // come with the chat's folder (the label, the marker, the button) stayed at its origin, over
    // the title. The picker and the button keep their whole width; the title and the project
    // label share what is left, each down to 40 pixels, with their ellipsis.
    readonly property bool _hasFolder: folder !== ""
    readonly property real _titleWanted: Math.ceil(titleMetrics.advanceWidth) + 1
    readonly property real _labelWanted: _hasFolder ? Math.min(240, Math.ceil(labelMetrics.advanceWidth) + 1) : 0
    readonly property real _markerRoom: noRestorePoints ? marker.implicitWidth + 12 : 0
    readonly property real _rightEdge: instructionsButton.visible ? instructionsButton.x : picker.x
    readonly property real _room: Math.max(0, _rightEdge - 12 - 20 - _markerRoom - (_hasFolder ? 12 : 0))
    readonly property real _labelWidth: {
        if (!_hasFolder)
            return 0
        if (_titleWanted + _labelWanted <= _room)
            return _labelWanted
        const share = _room * _labelWanted / (_titleWanted + _labelWanted)
        return Math.min(_labelWanted, Math.max(Math.min(40, _labelWanted), share))
    }
    readonly property real _titleWidth: Math.min(_titleWanted, Math.max(Math.min(40, _titleWanted), _room - _labelWidth))

    KitText {
        id: titleText
        objectName: "chatTitle"
        x: 20
        width: bar._titleWidth
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        font: Theme.weighted(Theme.titleSmall, 500)
        elide: Text.ElideRight
        maximumLineCount: 1
        TextMetrics {
            id: titleMetrics
            font: titleText.font
            text: titleText.text
        }
    }
    KitText {
        id: projectText
        objectName: "projectLabel"
        visible: bar._hasFolder
        x: titleText.x + titleText.width + 12
        width: bar._labelWidth
        anchors.verticalCenter: parent.verticalCenter
        text: bar.projectLabel
        font: Theme.bodySmall
        color: Theme.textFaint
        elide: Text.ElideRight
        maximumLineCount: 1
        TextMetrics {
            id: labelMetrics
            font: projectText.font
            text: projectText.text
        }
        HoverTip {
            text: bar.folder
        }
    }
    Item {
        objectName: "noRestorePoints"
        visible: bar.noRestorePoints
        x: (projectText.visible ? projectText.x + projectText.width : titleText.x + titleText.width) + 12
        width: marker.implicitWidth
        height: marker.implicitHeight
        anchors.verticalCenter: parent.verticalCenter
        Row {
            id: marker
            spacing: 4
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "history_toggle_off"
                size: 15
                color: Theme.warning
            }
            KitText {
                anchors.verticalCenter: parent.verticalCenter
                text: "No restore points"
                font: Theme.bodySmall
                color: Theme.warning
            }
        }
        HoverTip {
            text: "This folder is not a git repository, so %1 cannot save restore points before agents change files. Run \"git init\" in it to turn them on.".arg(Product.name)
        }
    }
    IconButton {
        id: instructionsButton
        objectName: "instructionsButton"
        visible: bar._hasFolder
        anchors.right: picker.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        iconName: "rule"
        tooltip: "Project instructions (NOBRA.md)"
        onClicked: bar.instructionsRequested()
    }
    ProviderPicker {
        id: picker
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        chatId: bar.chatId
        onFinished: bar.pickerFinished()
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.border
    }
}
