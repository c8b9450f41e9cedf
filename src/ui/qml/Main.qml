import QtQuick
import QtQuick.Controls.Material
import Varnel

// The root view. It fills the host's window in the theme's background with the screen the user has
// got to: nothing while the settings are read, onboarding (at its welcome or its project page), or
// the chat workspace.
Pane {
    id: root
    anchors.fill: parent
    padding: 0
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent
    background: Rectangle { color: Theme.background }

    readonly property string screen: App.appearance.rootScreen
    readonly property int onboardingPage: App.appearance.onboardingStartPage
    readonly property string homeKey: screen === "onboarding" ? screen + onboardingPage : screen

    function showHome() {
        if (screen === "onboarding")
            home.show(homeKey, Qt.resolvedUrl("onboarding/OnboardingScreen.qml"), { "startPage": onboardingPage })
        else if (screen === "chat")
            home.show(homeKey, Qt.resolvedUrl("chat/ChatScreen.qml"), {})
        else
            home.show(homeKey, "", {})
    }

    onHomeKeyChanged: showHome()
    Component.onCompleted: showHome()

    SafeLoader {
        id: home
        objectName: "home"
        anchors.fill: parent
    }

    ToastHost {
        anchors.fill: parent
    }
}
