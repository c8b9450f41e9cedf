import QtQuick
import Varnel

// The first page: the relay, what the application is for, and three lines on how it works.
Column {
    id: page

    spacing: 28

    RelayIllustration {
        width: page.width
    }
    PageTitle {
        width: page.width
        title: "One chat for all your coding agents"
        body: "Claude Code, Codex and Gemini in one place. When one hits its usage limit, the next one picks up the same task with the full context."
    }
    Column {
        width: page.width
        spacing: 14
        FeatureLine {
            width: page.width
            iconName: "swap_horiz"
            text: "Switches agent when one hits its usage limit"
        }
        FeatureLine {
            width: page.width
            iconName: "history"
            text: "The next agent gets the conversation and your changes"
        }
        FeatureLine {
            width: page.width
            iconName: "lock"
            text: "Runs on your computer with your own CLI logins"
        }
    }
}
