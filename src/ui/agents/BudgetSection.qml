import QtQuick
import QtQuick.Layouts
import Varnel

// One agent's budget for API-key use: set, change or remove it, and how much of the saved one
// is used. In: agentId (required); it fills the width it is given. Out: saved() and removed()
// once stored. The owner puts it under its heading ("Budget (API key only)").
Column {
    id: section

    required property string agentId
    signal saved()
    signal removed()

    spacing: 14

    BudgetSectionModel {
        id: budget
        scope: App.scope
        agentId: section.agentId
        onSaved: section.saved()
        onRemoved: section.removed()
    }

    Note {
        visible: !budget.available
        text: budget.unavailableText
    }

    Column {
        visible: budget.available
        width: parent.width
        spacing: 14

        Note {
            visible: budget.billingText !== ""
            text: budget.billingText
        }

        Row {
            width: parent.width
            spacing: 12
            SegmentedChoice {
                id: kindChoice
                objectName: "budget-kind"
                anchors.verticalCenter: parent.verticalCenter
                options: [{value: "usd", label: qsTr("US$")}, {value: "tokens", label: qsTr("Tokens")}]
                currentValue: budget.kind
                onActivated: value => budget.kind = value
            }
            BoundField {
                objectName: "budget-limit"
                width: Math.min(280, parent.width - kindChoice.width - parent.spacing)
                anchors.verticalCenter: parent.verticalCenter
                value: budget.limitText
                onUserEdited: text => budget.limitText = text
                placeholderText: budget.limitHint
                prefixText: budget.limitPrefix
                suffixText: budget.limitSuffix
                allowedCharacters: budget.limitCharacters
                onAccepted: budget.save()
            }
        }

        SegmentedChoice {
            objectName: "budget-period"
            options: [{value: "month", label: qsTr("Every month")}, {value: "total", label: qsTr("In total")}]
            currentValue: budget.period
            onActivated: value => budget.period = value
        }

        Note {
            visible: budget.needsPrices
            text: budget.pricesText
        }

        RowLayout {
            visible: budget.needsPrices
            width: parent.width
            spacing: 10
            PriceField {
                label: qsTr("Input")
                key: "price-in"
                value: budget.inputPriceText
                onUserEdited: text => budget.inputPriceText = text
            }
            PriceField {
                label: qsTr("Cached input")
                key: "price-cached"
                placeholderText: qsTr("optional")
                value: budget.cachedPriceText
                onUserEdited: text => budget.cachedPriceText = text
            }
            PriceField {
                label: qsTr("Output")
                key: "price-out"
                value: budget.outputPriceText
                onUserEdited: text => budget.outputPriceText = text
            }
        }

        Note {
            text: qsTr("Counts only what runs in %1 with this API key. Your provider's dashboard shows your full bill, and is the place for a hard spending limit.").arg(Product.name)
        }

        KitText {
            objectName: "budget-used"
            visible: budget.hasSavedBudget
            width: parent.width
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            text: budget.usage.text
            font: Theme.weighted(Theme.bodyMedium, 500)
            color: budget.usage.usedUp ? Theme.warning : Theme.textPrimary
        }

        KitText {
            objectName: "budget-error"
            visible: budget.errorText !== ""
            width: parent.width
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            text: budget.errorText
            font: Theme.bodySmall
            color: Theme.danger
        }

        Row {
            spacing: 8
            FilledButton {
                objectName: "budget-save"
                text: budget.saveLabel
                enabled: !budget.busy
                onClicked: budget.save()
            }
            TextButton {
                objectName: "budget-remove"
                visible: budget.hasSavedBudget
                text: qsTr("Remove budget")
                enabled: !budget.busy
                onClicked: budget.remove()
            }
        }
    }

    // Small secondary text.
    component Note: KitText {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        elide: Text.ElideNone
        font: Theme.bodySmall
        color: Theme.textMuted
    }

    // A field that shows the view model's value and hands back what the user made of it: the
    // kit's character filter rewrites the text, so a binding on text would not survive it.
    component BoundField: OutlinedField {
        id: bound
        property string value
        signal userEdited(string text)
        Component.onCompleted: text = value
        onValueChanged: {
            if (text !== value)
                text = value
        }
        onTextChanged: {
            if (text !== value)
                userEdited(text)
        }
    }

    component PriceField: ColumnLayout {
        id: price
        property string label
        property string key
        property alias value: priceField.value
        property alias placeholderText: priceField.placeholderText
        signal userEdited(string text)
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        KitText {
            text: price.label
            font: Theme.bodySmall
            color: Theme.textMuted
        }
        BoundField {
            id: priceField
            objectName: price.key
            Layout.fillWidth: true
            prefixText: "$ "
            onUserEdited: text => price.userEdited(text)
        }
    }
}
