import QtQuick
import Varnel

// One agent's row of the status panel, drawn from a row of StatusPanelModel.rows: the
// indicator in the agent's colour (a spinner while it is checked), the name and version, a dot
// while one of its models is at its limit, and the state, "Active" or the countdown at the right.
// The tooltip lists the state, the detail, the limited models and when it was checked.
//
// Not "pragma ComponentBehavior: Bound": Qt 6.4's Loader cannot make a bound component. qmllint
// then cannot tell that the ids named inside this file's components (the Loaders' and the
// delegates') are this file's own: the regions marked "qmllint disable unqualified" hold those
// components alone.
Item {
    id: row

    required property string agentId
    required property string name
    required property string version
    required property string state
    required property bool active
    required property bool lit
    required property bool spinning
    required property bool modelLimitMark
    required property bool hasCountdown
    required property real resetAt
    required property string trailingText
    required property string trailingTone
    required property string tooltip

    readonly property color agentColor: Theme.agentColor(agentId)
    readonly property color trailingColor: trailingTone === "agent" ? agentColor : Theme.statusColor(state)
    readonly property font trailingFont: Theme.weighted(Theme.labelSmall, active ? 600 : 400)
    // What the name and the version share: the row less its fixed parts.
    readonly property real freeWidth: Math.max(0, width - 8 - 8 - 8 - 8 - (modelLimitMark ? 5 + 6 : 0)
                                              - trailing.width - 8 - (version !== "" ? 6 : 0))

    objectName: "status-row-" + agentId
    implicitHeight: 32

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: row.active ? Theme.surfaceRaised : "transparent"
    }

    Item {
        id: indicator
        x: 8
        width: 8
        height: 8
        anchors.verticalCenter: parent.verticalCenter

        Spinner {
            anchors.fill: parent
            visible: row.spinning
            size: 8
            stroke: 1.4
            color: row.agentColor
        }
        Rectangle {
            anchors.fill: parent
            visible: !row.spinning
            radius: 4
            color: row.lit ? row.agentColor : "transparent"
            border.width: 1.5
            border.color: row.lit ? row.agentColor : Theme.alpha(row.agentColor, 0.5)
        }
    }

    KitText {
        id: nameText
        anchors.left: indicator.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: row.version !== "" ? row.freeWidth * 3 / 5 : row.freeWidth
        text: row.name
        font: Theme.weighted(Theme.bodySmall, row.active ? 600 : 500)
        color: row.lit ? Theme.textPrimary : Theme.textMuted
    }

    FractionalText {
        id: versionText
        visible: row.version !== ""
        anchors.left: nameText.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.freeWidth * 2 / 5)
        text: row.version
        font: Theme.mono(10)
        pixelSize: 10.5
        color: Theme.textFaint
    }

    Rectangle {
        objectName: "model-limit-" + row.agentId
        visible: row.modelLimitMark
        width: 5
        height: 5
        radius: 2.5
        color: Theme.warning
        anchors.right: trailing.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
    }

    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: row.hasCountdown ? countdown.implicitWidth : stateText.implicitWidth
        height: 16

        KitText {
            id: stateText
            visible: !row.hasCountdown
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.trailingText
            font: row.trailingFont
            color: row.trailingColor
        }
        Loader {
            id: countdown
            // The countdown and its timer exist only while the row shows one.
            active: row.hasCountdown
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            // qmllint disable unqualified
            sourceComponent: ResetCountdown {
                resetAt: row.resetAt
                font: row.trailingFont
                color: row.trailingColor
            }
            // qmllint enable unqualified
        }
    }

    HoverTip {
        text: row.tooltip
    }
}
