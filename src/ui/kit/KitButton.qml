pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Varnel

// The kit's push button; FilledButton, OutlinedButton, TextButton and DangerButton fix its kind.
// kind: "filled", "outlined", "text" or "danger". iconName: a Material Icons name shown before
// the label. tooltip: shown on hover, also while the button is disabled.
T.Button {
    id: control

    property string kind: "filled"
    property string iconName: ""
    property string tooltip: ""
    // A text button for a destructive action ("Remove"): its label in danger.
    property bool dangerText: false
    // Every label the button shows in turn ("Save in Codex CLI", then "Saving…" while it works):
    // it keeps the width of the widest, so that nothing beside it moves when the label changes.
    property var labels: []
    readonly property font labelFont: Theme.weighted(Theme.labelLarge, kind === "text" ? 500 : 600)

    readonly property bool pill: kind !== "text"
    readonly property color labelColor: {
        if (kind === "filled")
            return enabled ? Theme.background : Theme.textFaint
        if (kind === "danger")
            return enabled ? Theme.background : Theme.textFaint
        if (kind === "outlined")
            return enabled ? Theme.textPrimary : Theme.textFaint
        if (dangerText)
            return enabled ? Theme.danger : Theme.textFaint
        return enabled ? Theme.textMuted : Theme.textFaint
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding,
                            labelSizer.implicitWidth + (iconName !== "" ? Theme.iconSize + spacing : 0)
                            + leftPadding + rightPadding)
    implicitHeight: 36
    leftPadding: kind === "text" ? 12 : 18
    rightPadding: kind === "text" ? 12 : 18
    spacing: 6
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    // The label sits in the middle of a button wider than itself.
    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight
        Row {
            id: content
            anchors.centerIn: parent
            spacing: control.spacing
            Icon {
                visible: control.iconName !== ""
                name: control.iconName
                color: control.labelColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: control.text
                textFormat: Text.PlainText
                font: control.labelFont
                color: control.labelColor
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // Measures the labels; never drawn.
    Column {
        id: labelSizer
        visible: false
        Repeater {
            model: control.labels
            Text {
                required property string modelData
                text: modelData
                textFormat: Text.PlainText
                font: control.labelFont
            }
        }
    }

    background: Rectangle {
        implicitWidth: 64
        implicitHeight: 36
        radius: control.pill ? height / 2 : Theme.radius
        color: {
            if (control.kind === "filled")
                return control.enabled ? Theme.textPrimary : Theme.surfaceRaised
            if (control.kind === "danger")
                return control.enabled ? Theme.danger : Theme.surfaceRaised
            return pointer.hovered && control.enabled ? Theme.hover : "transparent"
        }
        opacity: (control.kind === "filled" || control.kind === "danger") && control.enabled
                 && (pointer.hovered || control.visualFocus) ? 0.88 : 1
        border.width: control.kind === "outlined" || control.visualFocus ? 1 : 0
        border.color: control.visualFocus ? Theme.textMuted : Theme.border
    }

    // The hover look follows this handler rather than the control's own hovered, which stays
    // set when the pointer leaves while a dialog the button opened over its own dialog is up.
    HoverHandler {
        id: pointer
    }

    HoverTip {
        text: control.tooltip
    }
}
