import QtQuick
import Varnel

// The welcome page's relay: a task passes from the first agent, which reaches its limit, to the
// second, while the third waits. It plays once when built and stays on its last frame. Every
// frame follows relay.progress, so a test can set `playing: false` and any progress.
Rectangle {
    id: root

    property bool playing: true
    property alias progress: relay.progress

    implicitWidth: 560
    implicitHeight: 190
    radius: 16
    color: Theme.surface
    border.width: 1
    border.color: Theme.border

    RelayModel {
        id: relay
        width: root.width
    }

    NumberAnimation {
        target: relay
        property: "progress"
        from: 0
        to: 1
        duration: relay.durationMs * Theme.motion
        running: root.playing
    }

    // The relay line: the track, the first agent's run up to its pill, the second's from there.
    Item {
        anchors.fill: parent

        Rectangle {
            x: relay.trackStart - 1
            y: relay.trackY - 1
            width: Math.max(0, root.width - 2 * relay.trackStart) + 2
            height: 2
            radius: 1
            color: Theme.border
        }
        Rectangle {
            x: relay.trackStart - 1
            y: relay.trackY - 1
            width: Math.max(0, relay.firstEnd - relay.trackStart) + 2
            height: 2
            radius: 1
            color: Theme.claudeColor
        }
        Rectangle {
            visible: relay.secondSegment
            x: relay.x0 - 1
            y: relay.trackY - 1
            width: Math.max(0, relay.head - relay.x0) + 2
            height: 2
            radius: 1
            color: Theme.codexColor
        }
        Rectangle {
            x: relay.head - 4
            y: relay.trackY - 4
            width: 8
            height: 8
            radius: 4
            color: relay.headInSecondColour ? Theme.codexColor : Theme.claudeColor
        }
    }

    component AgentPill: Rectangle {
        id: pill
        property string name
        property color agentColor
        property real active: 0   // 0..1, the outline in the agent's colour
        property real dimmed: 0   // 0..1, waiting or done

        // The colour t of the way from `from` to `to` (0..1): the outline and the name fade
        // between their two colours.
        function blend(from: color, to: color, t: real): color {
            return Qt.rgba(from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
                           from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t)
        }

        width: 132
        height: 36
        y: 77
        radius: 18
        color: Theme.background
        border.width: 1 + 0.5 * active
        border.color: pill.blend(Theme.border, agentColor, active)

        Row {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, pill.width - 20)
            spacing: 8
            Rectangle {
                width: 8
                height: 8
                radius: 4
                anchors.verticalCenter: parent.verticalCenter
                color: pill.agentColor
                opacity: 1 - 0.55 * pill.dimmed
            }
            Text {
                width: Math.min(implicitWidth, pill.width - 20 - 16)
                anchors.verticalCenter: parent.verticalCenter
                text: pill.name
                textFormat: Text.PlainText
                font: Theme.weighted(Theme.labelMedium, 500)
                objectName: "pill-name"
                // Fades with the dot and the outline rather than switching half-way.
                color: pill.blend(Theme.textPrimary, Theme.textFaint, pill.dimmed)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    AgentPill {
        x: relay.x0 - 66
        name: "Claude Code"
        agentColor: Theme.claudeColor
        active: relay.firstActive
        dimmed: 1 - relay.firstActive
    }
    AgentPill {
        x: relay.x1 - 66
        name: "Codex CLI"
        agentColor: Theme.codexColor
        active: relay.secondActive
    }
    AgentPill {
        x: relay.x2 - 66
        name: "Gemini CLI"
        agentColor: Theme.geminiColor
        dimmed: 1
    }

    Text {
        x: relay.x0 - 62
        y: 121
        width: 124
        horizontalAlignment: Text.AlignHCenter
        text: "Limit reached"
        textFormat: Text.PlainText
        font: Theme.labelSmall
        color: Theme.warning
        opacity: relay.limitCaptionOpacity
    }
    Text {
        x: relay.x1 - 62
        y: 121
        width: 124
        horizontalAlignment: Text.AlignHCenter
        text: "Continues the task"
        textFormat: Text.PlainText
        font: Theme.labelSmall
        color: Theme.success
        opacity: relay.handoverCaptionOpacity
    }
    Text {
        x: 18
        y: 16
        text: "Fix the failing login test"
        textFormat: Text.PlainText
        font: Theme.labelMedium
        color: Theme.textMuted
    }
}
