import QtQuick
import QtQuick.Templates as T
import Varnel

// An on/off switch: on, a textPrimary track with a background thumb; off, a surfaceRaised track
// with a textFaint thumb; the track is outlined in border. text: an optional label at its right.
T.Switch {
    id: control

    property string tooltip: ""

    // The label leaves room for the indicator with its left padding.
    implicitWidth: text !== "" ? label.implicitWidth : indicator.width
    implicitHeight: 24
    spacing: 10
    hoverEnabled: true
    padding: 0

    indicator: Rectangle {
        width: 38
        height: 22
        y: (control.height - height) / 2
        radius: height / 2
        color: control.checked ? Theme.textPrimary : Theme.surfaceRaised
        border.width: 1
        border.color: Theme.border
        opacity: control.enabled ? 1 : 0.5

        Rectangle {
            width: control.checked ? 16 : 12
            height: width
            radius: width / 2
            anchors.verticalCenter: parent.verticalCenter
            x: control.checked ? parent.width - width - 3 : 5
            color: control.checked ? Theme.background : Theme.textFaint
            Behavior on x { NumberAnimation { duration: 120 * Theme.motion } }
        }
    }

    contentItem: Text {
        id: label
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        textFormat: Text.PlainText
        font: Theme.bodyMedium
        color: control.enabled ? Theme.textPrimary : Theme.textFaint
        verticalAlignment: Text.AlignVCenter
        visible: control.text !== ""
    }

    HoverTip {
        text: control.tooltip
    }
}
