// The status panel's list model under the item model tester: new rows for the same agents change
// only the rows that differ; any other set of rows replaces the list.
#include "ui/status/status_row_list.h"

#include "harness/model_contract.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// The name is derived from the id, so two rows with the same id and state compare equal.
StatusRow row(const QString &agentId, ProviderState state = ProviderState::connected)
{
    StatusRow out;
    out.agentId = agentId;
    out.name = agentId.toUpper();
    out.state = state;
    return out;
}

} // namespace

TEST(StatusRowListTest, SameAgentsChangeTheirRowsOtherAgentsReplaceTheList)
{
    struct Case {
        const char *name;
        std::vector<StatusRow> before;
        std::vector<StatusRow> after;
        // Rows announced by dataChanged, or -1 for a reset.
        QList<int> changed;
    };
    // Same ids in the same order give one dataChanged per differing row, and none when nothing
    // differs. A first fill, a new order, an added agent or a removed one each give a single
    // reset. Empty to empty emits nothing.
    const Case cases[] = {
        {"empty stays empty", {}, {}, {}},
        {"the first rows", {}, {row("a"), row("b")}, {-1}},
        {"nothing changed", {row("a"), row("b")}, {row("a"), row("b")}, {}},
        {"one state changed", {row("a"), row("b")}, {row("a"), row("b", ProviderState::limitReached)}, {1}},
        {"both changed", {row("a"), row("b")}, {row("a", ProviderState::checking), row("b", ProviderState::checking)},
            {0, 1}},
        {"another order", {row("a"), row("b")}, {row("b"), row("a")}, {-1}},
        {"an agent more", {row("a")}, {row("a"), row("b")}, {-1}},
        {"all gone", {row("a"), row("b")}, {}, {-1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StatusRowList list;
        testing_support::checkModelContract(&list);
        // The spies are created after this first update, so filling the list with the before rows
        // is not counted.
        list.update(c.before);
        QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
        list.update(c.after);

        // Resets are listed first as -1. Each dataChanged range is then expanded to its rows, so a
        // range from 0 to 1 reads as {0, 1}.
        QList<int> seen;
        for (int i = 0; i < resets.count(); ++i)
            seen << -1;
        for (const QList<QVariant> &change : std::as_const(changes)) {
            const QModelIndex first = change.at(0).toModelIndex();
            const QModelIndex last = change.at(1).toModelIndex();
            for (int r = first.row(); r <= last.row(); ++r)
                seen << r;
        }
        EXPECT_EQ(seen, c.changed);
        EXPECT_EQ(list.rowCount(), int(c.after.size()));
        // The list holds exactly the new rows, whichever signal it used to get there.
        EXPECT_EQ(list.rows(), c.after);
    }
}
