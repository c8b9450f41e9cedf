import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import Varnel

// The root view. It fills the host's window in the theme's background with the screen the user has
// got to: nothing while the settings are read, onboarding (at its welcome or its project page), or
// the chat workspace; or, when the database file cannot be used, the screen that says so. It answers what the screens ask their owner for: the settings page over the
// workspace, and the agent editor, the connection dialog and the skills dialog over either.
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

    // For tests: the screen shown, the settings page while it shows, the dialogs this view opened
    // that are still open (a dialog is made for each opening and goes when it closes).
    readonly property alias homeItem: home.item
    readonly property alias settingsItem: settingsLayer.item
    property var dialogs: []

    function showHome() {
        if (screen === "onboarding")
            home.show(homeKey, Qt.resolvedUrl("onboarding/OnboardingScreen.qml"), { "startPage": onboardingPage })
        else if (screen === "chat")
            home.show(homeKey, Qt.resolvedUrl("chat/ChatScreen.qml"), {})
        else if (screen === "database")
            home.show(homeKey, Qt.resolvedUrl("DatabaseProblemScreen.qml"),
                      { "file": App.appearance.databaseFile, "reason": App.appearance.databaseProblem })
        else
            home.show(homeKey, "", {})
    }

    function openSettings() {
        settingsLayer.show("settings", Qt.resolvedUrl("settings/SettingsScreen.qml"), {})
        if (settingsLayer.item)
            settingsLayer.item.forceActiveFocus()
    }

    // Closes the settings page and every dialog opened here ("Show again", another screen).
    function closeAll() {
        closeSettings()
        const open = dialogs.slice()
        for (let i = 0; i < open.length; ++i)
            open[i].close()
    }

    function closeSettings() {
        const settingsScreen = settingsLayer.item as SettingsScreen
        if (settingsScreen)
            settingsScreen.closePages()
        settingsLayer.show("", "", {})
        // Back to typing in the open chat, as before the page opened.
        const chatScreen = home.item as ChatScreen
        if (chatScreen && chatScreen.pane)
            chatScreen.pane.composer.focusField()
    }

    // "" for a new agent, else a bare program name found on this computer.
    function openNewAgent(executable) {
        _openDialog(editorComponent, { "agentId": "", "detectedExecutable": executable })
    }

    function openAgent(agentId) {
        _openDialog(editorComponent, { "agentId": agentId })
    }

    function openConnect(agentId) {
        _openDialog(connectComponent, { "agentId": agentId })
    }

    // "" shows the global skills only.
    function openSkills(projectDir) {
        _openDialog(skillsComponent, { "projectDir": projectDir })
    }

    function _openDialog(component, properties) {
        const dialog = component.createObject(root, properties)
        if (!dialog) {
            Toasts.show(qsTr("Something went wrong displaying this part. Try reopening the chat."))
            return
        }
        dialog.closed.connect(function() {
            // Also closed while this view goes away, with the dialog.
            if (!root)
                return
            dialog.destroy()
            root.dialogs = root.dialogs.filter(shown => shown !== dialog)
        })
        dialogs = dialogs.concat([dialog])
        dialog.open()
    }

    // A dialog, a menu or the folder picker that closes hands the keys to nobody (the window's
    // own root): they go back to the screen the user was on, so that typing and the onboarding's
    // arrow keys work on without a click or a Tab.
    function _focusIsLost() {
        const window = root.Window.window
        if (!window)
            return false
        const focused = window.activeFocusItem
        return focused === null || focused === window.contentItem || focused === T.Overlay.overlay
    }
    function _giveFocusBack() {
        if (!_focusIsLost())
            return
        if (settingsLayer.item) {
            settingsLayer.item.forceActiveFocus()
            return
        }
        const chatScreen = home.item as ChatScreen
        if (chatScreen && chatScreen.pane)
            chatScreen.pane.composer.focusField()
        else if (home.item)
            home.item.forceActiveFocus()
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() { Qt.callLater(root._giveFocusBack) }
        function onActiveChanged() { Qt.callLater(root._giveFocusBack) }
    }

    onHomeKeyChanged: {
        closeAll()
        showHome()
    }
    Component.onCompleted: {
        showHome()
        themeHostWindow()
    }

    SafeLoader {
        id: home
        objectName: "home"
        anchors.fill: parent
    }

    // The workspace's and the onboarding's requests; a screen has only some of these signals.
    Connections {
        target: home.item
        ignoreUnknownSignals: true
        function onSettingsRequested() { root.openSettings() }
        function onAddAgentRequested(executable) { root.openNewAgent(executable) }
        function onSkillsRequested(projectDir) { root.openSkills(projectDir) }
        function onConnectRequested(agentId) { root.openConnect(agentId) }
        // Through the window's close, like its close button: the app ends the same way.
        function onQuitRequested() { root.Window.window.close() }
    }

    SafeLoader {
        id: settingsLayer
        objectName: "settings"
        anchors.fill: parent
        visible: item !== null || failed

        // The workspace under the page sees no pointer: its tooltips and hover looks would
        // show through.
        HoverHandler {
            blocking: true
        }
    }

    Connections {
        target: settingsLayer.item
        // "Show again" closes it too: then the root switches to the welcome page.
        function onClosed() { root.closeAll() }
        function onAddAgentRequested(executable) { root.openNewAgent(executable) }
        function onEditAgentRequested(agentId) { root.openAgent(agentId) }
        function onApiKeyRequested(agentId) { root.openConnect(agentId) }
        function onSkillsRequested() { root.openSkills("") }
    }

    Component {
        id: editorComponent
        AgentEditorDialog { objectName: "agent-editor" }
    }

    Component {
        id: connectComponent
        AgentConnectDialog { objectName: "connect-dialog" }
    }

    Component {
        id: skillsComponent
        SkillsDialog { objectName: "skills-dialog" }
    }

    // On the window's overlay, above the dialogs: a toast a dialog causes must not hide under it.
    // The overlay is the root's: it comes when the root is put into a window, which may be after
    // the root is made (the host makes the view first), and the host's own would never come, as
    // the host has no window until it has that parent.
    ToastHost {
        objectName: "toastHost"
        parent: root.T.Overlay.overlay ? root.T.Overlay.overlay : root
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
    }

    // The fallback file and folder dialogs (where the system has no native ones) are popups of the
    // window itself, outside this view: the window carries the Material theme their buttons and
    // path take; their palette is their own (FallbackPickerLook.qml).
    readonly property var hostWindow: root.Window.window
    function themeHostWindow() {
        const window = root.hostWindow
        if (!window)
            return
        window.Material.theme = Theme.dark ? Material.Dark : Material.Light
        window.Material.accent = Theme.accent
        window.Material.primary = Theme.accent
        window.Material.background = Theme.surface
        window.Material.foreground = Theme.textPrimary
    }
    onHostWindowChanged: themeHostWindow()
    Connections {
        target: Theme
        function onPaletteChanged() { root.themeHostWindow() }
    }
}
