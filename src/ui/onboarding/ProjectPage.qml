import QtQuick
import Varnel

// The last page: the first project folder, what agents may do, the theme and the consent. The
// permission mode and the theme are stored the moment they are chosen.
Column {
    id: page

    required property OnboardingModel onboarding

    spacing: 22

    PageTitle {
        width: page.width
        title: "Pick your first project"
        body: "A project is a folder with your code. Agents read and change files only inside it. You can add more projects later."
    }
    FolderBox {
        width: page.width
        folder: page.onboarding.chosenFolder
        onClicked: page.onboarding.pickFolder()
    }
    Column {
        width: page.width
        spacing: 8
        KitText {
            text: "What may agents do?"
            font: Theme.weighted(Theme.bodyMedium, 500)
        }
        SegmentedChoice {
            objectName: "permission-choice"
            options: [
                { value: "ask", label: "Ask" },
                { value: "autoEdit", label: "Edit files" },
                { value: "fullAuto", label: "Full auto" }
            ]
            currentValue: page.onboarding.permissionChoice
            onActivated: (value) => page.onboarding.choosePermission(value)
        }
        KitText {
            objectName: "permission-meaning"
            width: page.width
            text: page.onboarding.permissionMeaning
            font: Theme.bodySmall
            color: Theme.textMuted
            wrapMode: Text.WordWrap
            elide: Text.ElideNone
        }
    }
    Column {
        width: page.width
        spacing: 8
        KitText {
            text: "Appearance"
            font: Theme.weighted(Theme.bodyMedium, 500)
        }
        SegmentedChoice {
            objectName: "theme-choice"
            options: [
                { value: "system", label: "System" },
                { value: "light", label: "Light" },
                { value: "dark", label: "Dark" }
            ]
            currentValue: App.appearance.themeMode
            onActivated: (value) => App.appearance.setThemeMode(value)
        }
    }
    ConsentBox {
        width: page.width
        checked: page.onboarding.consentGiven
        statement: page.onboarding.consentStatement
        links: page.onboarding.consentLinks
        onCheckToggled: (value) => page.onboarding.setConsent(value)
        onBoxTapped: page.onboarding.toggleConsent()
    }
}
