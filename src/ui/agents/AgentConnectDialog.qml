import QtQuick
import Varnel

// "Connect <name>": how the agent's CLI signs in with the user's plan or an API key, the key
// field for a CLI that takes a key on standard input, and the agent's budget. Sign-in itself
// happens in the CLI: nothing here keeps a key.
// In: agentId (required). open() shows it. Out: done() after "Done" (the environment checks are
// read again and the agents checked again); closed() however it closes.
//
// Not "pragma ComponentBehavior: Bound": Qt 6.4's Loader cannot make a bound component. qmllint
// then cannot tell that the ids named inside this file's components (the Loaders' and the
// delegates') are this file's own: the regions marked "qmllint disable unqualified" hold those
// components alone.
ModalDialog {
    id: dialog

    required property string agentId
    signal done()

    width: Math.min(parent ? parent.width - 48 : 600, 600)
    title: connect.title

    AgentConnectModel {
        id: connect
        scope: App.scope
        agentId: dialog.agentId
    }

    // The budget form lies below the fold of a small window: the bar and the fade say so.
    FormScroller {
        id: scroller
        objectName: "connect-scroller"
        fadeName: "connect-more-below"
        width: parent.width
        height: Math.min(contentHeight, Math.max(160, (dialog.parent ? dialog.parent.height : 700) - 200))
        contentHeight: sections.implicitHeight

        Column {
            id: sections
            width: scroller.width - 12
            spacing: 20

            KitText {
                visible: !connect.hasHint
                width: parent.width
                text: connect.noHintText
                color: Theme.textMuted
                wrapMode: Text.Wrap
                elide: Text.ElideNone
            }

            Help {
                visible: connect.hasHint
                text: connect.intro
            }

            Section {
                visible: connect.hasHint && (connect.planWarning !== "" || connect.signInCommand !== "")
                title: qsTr("Use your plan")

                Notice {
                    visible: connect.planWarning !== ""
                    text: connect.planWarning
                }
                CommandBox {
                    objectName: "sign-in-command"
                    visible: connect.signInCommand !== ""
                    width: parent.width
                    command: connect.signInCommand
                }
                Help {
                    visible: connect.signInHelp !== ""
                    text: connect.signInHelp
                }
            }

            Section {
                visible: connect.hasHint
                title: qsTr("Use an API key (pay per use)")

                Help {
                    text: connect.keyPage
                }

                Loader {
                    width: parent.width
                    active: connect.keyViaStdin
                    visible: active
                    // qmllint disable unqualified
                    sourceComponent: ApiKeyField {
                        width: parent ? parent.width : 0
                        agentId: dialog.agentId
                    }
                    // qmllint enable unqualified
                }
                Help {
                    visible: connect.keyPipeIntro !== ""
                    text: connect.keyPipeIntro
                }
                CommandBox {
                    visible: connect.keyPipeCommand !== ""
                    width: parent.width
                    command: connect.keyPipeCommand
                }

                CommandBox {
                    objectName: "api-key-command"
                    visible: connect.apiKeyCommand !== ""
                    width: parent.width
                    command: connect.apiKeyCommand
                }
                Help {
                    visible: connect.apiKeyCommandHelp !== ""
                    text: connect.apiKeyCommandHelp
                }

                Help {
                    visible: connect.envName !== ""
                    text: connect.envIntro
                }
                CommandBox {
                    objectName: "env-command"
                    visible: connect.envCommand !== ""
                    width: parent.width
                    command: connect.envCommand
                }
                Loader {
                    active: connect.envName !== ""
                    visible: active
                    // qmllint disable unqualified
                    sourceComponent: EnvStatusLine {
                        name: connect.envName
                    }
                    // qmllint enable unqualified
                }
                Help {
                    visible: connect.envNote !== ""
                    text: connect.envNote
                }
            }

            Section {
                visible: connect.hasHint
                title: qsTr("Budget (API key only)")

                Loader {
                    width: parent.width
                    active: connect.hasHint
                    visible: active
                    // qmllint disable unqualified
                    sourceComponent: BudgetSection {
                        width: parent ? parent.width : 0
                        agentId: dialog.agentId
                    }
                    // qmllint enable unqualified
                }
            }
        }
    }

    actions: [
        FilledButton {
            objectName: "doneButton"
            text: qsTr("Done")
            onClicked: {
                connect.done()
                dialog.close()
                dialog.done()
            }
        }
    ]

    // A titled block: the title in semi-bold above its content.
    component Section: Column {
        id: section
        property string title: ""
        default property alias content: body.data
        width: parent ? parent.width : 0
        spacing: 10
        KitText {
            text: section.title
            font: Theme.weighted(Theme.titleSmall, 600)
        }
        Column {
            id: body
            width: parent.width
            spacing: 8
        }
    }

    // Selectable, so that an address or a variable's name in it can be copied.
    component Help: SelectableText {
        width: parent ? parent.width : 0
        font: Theme.bodySmall
        color: Theme.textMuted
    }

    // A warning: an info icon in warning on a faint warning box.
    component Notice: Rectangle {
        property alias text: noticeText.text
        width: parent ? parent.width : 0
        implicitHeight: noticeText.implicitHeight + 24
        radius: Theme.radius
        color: Theme.alpha(Theme.warning, 0.08)
        border.width: 1
        border.color: Theme.alpha(Theme.warning, 0.35)
        Icon {
            x: 12
            y: 12
            name: "info"
            size: 18
            color: Theme.warning
        }
        KitText {
            id: noticeText
            x: 40
            y: 12
            width: parent.width - 52
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            elide: Text.ElideNone
        }
    }
}
