pragma ComponentBehavior: Bound
import QtQuick
import Varnel

// The second page: one card per built-in agent, "Check again" and who is ready.
Column {
    id: page

    required property OnboardingModel onboarding
    signal connectRequested(string agentId)

    spacing: 16

    PageTitle {
        width: page.width
        title: "Connect your agents"
        body: "%1 uses the agent CLIs on this computer, signed in with your own accounts. One is enough to start; more means fewer interruptions.".arg(Product.name)
        bottomPadding: 8
    }
    Repeater {
        model: page.onboarding.cards
        delegate: AgentSetupCard {
            width: page.width
            onConnectRequested: (agentId) => page.connectRequested(agentId)
        }
    }
    Row {
        width: page.width
        spacing: 14
        OutlinedButton {
            id: checkAgain
            objectName: "check-again"
            text: "Check again"
            iconName: "refresh"
            enabled: !page.onboarding.refreshing
            onClicked: page.onboarding.checkAgain()
        }
        KitText {
            objectName: "summary"
            width: page.width - checkAgain.width - 14
            anchors.verticalCenter: checkAgain.verticalCenter
            text: page.onboarding.summary
            font: Theme.bodySmall
            color: Theme.textMuted
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
    }
}
