import QtQuick
import Varnel

// The full-window guide shown instead of the chat screen until the onboarding is done: welcome,
// the agents and the first project. Self-contained: it reads the run through App.scope.
//   OnboardingScreen {
//       anchors.fill: parent
//       startPage: App.appearance.onboardingDone ? 2 : 0   // read once, when it is built
//       onFinished: showChatScreen()
//   }
// finished() follows "Start" once the folder is a project and the onboarding is stored as done
// with consent. A failure shows above the buttons, and "Start" can be pressed again.
//
// Not "pragma ComponentBehavior: Bound": Qt 6.4's Loader cannot make a bound component. qmllint
// then cannot tell that the ids named inside this file's components (the Loaders' and the
// delegates') are this file's own: the regions marked "qmllint disable unqualified" hold those
// components alone.
FocusScope {
    id: screen

    // 0 welcome, 1 agents, 2 project.
    property int startPage: 0
    readonly property alias page: guide.page
    readonly property alias model: guide

    signal finished()
    // An agent card's connect button; the screen opens the agent's connection dialog.
    signal connectRequested(string agentId)

    focus: true
    Component.onCompleted: forceActiveFocus()

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Right) {
            guide.next()
            event.accepted = true
        } else if (event.key === Qt.Key_Left) {
            guide.back()
            event.accepted = true
        }
    }

    OnboardingModel {
        id: guide
        scope: App.scope
        initialPage: screen.startPage
        onFinished: screen.finished()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Item {
        id: header
        width: parent.width
        height: 64

        BrandMark {
            id: mark
            size: 22
            x: 24
            anchors.verticalCenter: parent.verticalCenter
        }
        KitText {
            anchors.left: mark.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: Product.name
            font: Theme.weighted(Qt.font({ family: Theme.fontFamily, pixelSize: 15 }), 600)
        }
        TextButton {
            objectName: "skip"
            visible: guide.showsSkip
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "Skip"
            onClicked: guide.skip()
        }
    }

    Item {
        id: body
        anchors.top: header.bottom
        anchors.bottom: footer.top
        width: parent.width
        clip: true

        Repeater {
            model: 3
            // qmllint disable unqualified
            delegate: Item {
                id: slot

                required property int index
                readonly property bool current: guide.page === index
                property real shift: 0

                objectName: "page-" + index
                width: body.width
                height: body.height
                opacity: 0
                visible: opacity > 0
                transform: Translate { y: slot.shift }

                Component.onCompleted: if (current) opacity = 1
                onCurrentChanged: {
                    if (current) {
                        leave.stop()
                        enter.restart()
                    } else {
                        enter.stop()
                        leave.restart()
                    }
                }

                ParallelAnimation {
                    id: enter
                    NumberAnimation {
                        target: slot
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 220 * Theme.motion
                        easing.type: Easing.OutCubic
                    }
                    NumberAnimation {
                        target: slot
                        property: "shift"
                        from: Math.max(0, pageLoader.height) * 0.02
                        to: 0
                        duration: 220 * Theme.motion
                        easing.type: Easing.OutCubic
                    }
                }
                NumberAnimation {
                    id: leave
                    target: slot
                    property: "opacity"
                    to: 0
                    duration: 220 * Theme.motion
                    easing.type: Easing.OutCubic
                }

                // A page taller than the window shows that it scrolls, as the editors do.
                FormScroller {
                    id: scroller
                    objectName: "page-scroller-" + slot.index
                    fadeName: "page-more-below-" + slot.index
                    fadeColor: Theme.background
                    anchors.fill: parent
                    contentWidth: width
                    contentHeight: Math.max(height, pageLoader.height + 48)

                    Loader {
                        id: pageLoader
                        active: slot.current || slot.opacity > 0
                        width: Math.min(600, scroller.width - 48)
                        x: (scroller.width - width) / 2
                        y: Math.max(24, (scroller.height - height) / 2)
                        sourceComponent: [welcomePage, agentsPage, projectPage][slot.index]
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    // qmllint disable unqualified
    Component {
        id: welcomePage
        WelcomePage {}
    }
    Component {
        id: agentsPage
        AgentsPage {
            onboarding: guide
            onConnectRequested: (agentId) => screen.connectRequested(agentId)
        }
    }
    Component {
        id: projectPage
        ProjectPage {
            onboarding: guide
        }
    }
    // qmllint enable unqualified

    Item {
        id: footer
        anchors.bottom: parent.bottom
        width: Math.min(600, parent.width - 48)
        x: (parent.width - width) / 2
        height: failure.visible ? 72 + failure.height + 8 : 72

        KitText {
            id: failure
            objectName: "finish-failure"
            width: footer.width
            visible: guide.failureText !== ""
            text: guide.failureText
            font: Theme.bodySmall
            color: Theme.danger
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
        PageDots {
            id: dots
            objectName: "page-dots"
            current: guide.page
            anchors.verticalCenter: buttons.verticalCenter
        }
        Row {
            id: buttons
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20
            spacing: 8
            TextButton {
                objectName: "back"
                visible: guide.showsBack
                text: "Back"
                onClicked: guide.back()
            }
            FilledButton {
                objectName: "main-button"
                text: guide.mainText
                enabled: guide.mainEnabled
                onClicked: guide.next()
            }
        }
    }
}
