import QtQuick
import QtTest
import Varnel

// The budget section's behaviour in QML: the limit field's filter, the fields following the
// kind, and the fields following saves and removals.
Item {
    id: root
    width: 800
    height: 700

    BudgetSection {
        id: section
        width: 600
        agentId: "codex"
    }

    SignalSpy {
        id: saved
        target: section
        signalName: "saved"
    }

    SignalSpy {
        id: removed
        target: section
        signalName: "removed"
    }

    TestCase {
        name: "BudgetSection"
        when: windowShown

        function named(name) {
            return findChild(section, name)
        }
        function model() {
            for (let i = 0; i < section.data.length; ++i) {
                if (section.data[i].saveLabel !== undefined)
                    return section.data[i]
            }
            return null
        }
        function type(field, keys) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const key of keys)
                keyClick(key)
        }

        function test_theLimitFieldKeepsOnlyDigitsSeparatorsAndTheDollarSign() {
            const limit = named("budget-limit")
            type(limit, [Qt.Key_1, Qt.Key_A, Qt.Key_Comma, Qt.Key_0, Qt.Key_Minus, Qt.Key_Dollar, Qt.Key_Period, Qt.Key_5, Qt.Key_Space])
            compare(limit.text, "1,0$.5")
            compare(model().limitText, "1,0$.5")
        }

        function test_theFieldsFollowTheKind() {
            const limit = named("budget-limit")
            named("budget-kind").activated("tokens")
            compare(limit.prefixText, "")
            compare(limit.suffixText, "tokens")
            compare(limit.placeholderText, "1000000000")
            verify(!named("price-in").visible)
            named("budget-kind").activated("usd")
            compare(limit.prefixText, "$ ")
            compare(limit.suffixText, "")
            compare(limit.placeholderText, "100")
            verify(named("price-in").visible)
            verify(named("price-cached").visible)
            compare(named("price-cached").placeholderText, "optional")
        }

        function test_saveThenRemoveEmptiesTheLimitField() {
            const limit = named("budget-limit")
            named("budget-kind").activated("usd")
            type(limit, [Qt.Key_1, Qt.Key_Comma, Qt.Key_0, Qt.Key_0, Qt.Key_0])
            type(named("price-in"), [Qt.Key_3])
            type(named("price-out"), [Qt.Key_1, Qt.Key_5])
            mouseClick(named("budget-save"))
            tryCompare(saved, "count", 1)
            compare(named("budget-save").text, "Update budget")
            verify(named("budget-remove").visible)
            verify(named("budget-used").visible)
            tryVerify(() => named("budget-used").text.startsWith("Used: "))

            mouseClick(named("budget-remove"))
            tryCompare(removed, "count", 1)
            compare(limit.text, "")
            compare(named("budget-save").text, "Set budget")
            verify(!named("budget-remove").visible)
            verify(!named("budget-used").visible)
            compare(named("price-in").text, "3")
        }

        function test_aWrongFieldShowsItsErrorInTheSection() {
            type(named("budget-limit"), [])
            mouseClick(named("budget-save"))
            const error = named("budget-error")
            verify(error.visible)
            compare(error.text, "Enter an amount in US dollars, e.g. 100.")
        }
    }
}
