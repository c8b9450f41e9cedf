/*
 * Tests planRowSync, which turns a current list of keys into the next one as remove, insert and
 * move steps, by replaying the steps over a QStringList and comparing with the goal. Fixed cases
 * pin the exact steps; every pair of the 65 ordered choices of up to four keys checks that replay
 * always arrives. A small key/value model built on RowSyncModel then runs the same pairs under the
 * item model contract checker, counting resets and dataChanged signals.
 */
#include "ui/kit/row_sync.h"

#include "harness/model_contract.h"
#include "harness/qt_printers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnel;

namespace {

QStringList keys(const char *spaced)
{
    // Blanks are skipped, so "" gives an empty list and doubled spaces add no empty keys.
    return QString::fromUtf8(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Plays the steps over current as the model does, failing on a step a model could not take.
QStringList apply(QStringList rows, const QStringList &next, const std::vector<RowStep> &steps)
{
    // Steps apply in order, each to the list as the earlier ones left it, so indices are positions
    // at that moment.
    for (const RowStep &step : steps) {
        switch (step.kind) {
        case RowStep::Kind::remove:
            EXPECT_TRUE(step.first >= 0 && step.first <= step.last && step.last < rows.size());
            rows.remove(step.first, step.last - step.first + 1);
            break;
        case RowStep::Kind::insert:
            EXPECT_TRUE(step.first >= 0 && step.first <= step.last && step.first <= rows.size());
            // An inserted row takes the key at the same index in next, so insert ranges are
            // positions in the finished list.
            for (int i = step.first; i <= step.last; ++i)
                rows.insert(i, next.at(i));
            break;
        case RowStep::Kind::move:
            // Only upward moves are accepted: the target must lie before the source.
            EXPECT_TRUE(step.to >= 0 && step.to < step.first && step.first < rows.size());
            rows.move(step.first, step.to);
            break;
        }
    }
    return rows;
}

// Every ordered choice of up to four keys: 65 lists.
std::vector<QStringList> everyOrderedChoice()
{
    const QStringList universe = keys("a b c d");
    std::vector<QStringList> lists;
    // Each of the 16 subsets adds one list per ordering: 1 + 4·1 + 6·2 + 4·6 + 1·24 = 65.
    for (int mask = 0; mask < 16; ++mask) {
        QStringList chosen;
        for (int i = 0; i < 4; ++i) {
            if (mask & (1 << i))
                chosen.append(universe.at(i));
        }
        // next_permutation visits every order only when started from the sorted one.
        std::sort(chosen.begin(), chosen.end());
        do {
            lists.push_back(chosen);
        } while (std::next_permutation(chosen.begin(), chosen.end()));
    }
    return lists;
}

// The smallest live list: rows of a key and a value, shown as "key=value".
class KeyValueRows : public RowSyncModel
{
public:
    struct Row {
        QString key;
        QString value;
    };

    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    // An invalid index or any role but DisplayRole returns an empty QVariant.
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
            return {};
        const Row &row = m_rows.at(index.row());
        return row.key + QLatin1Char('=') + row.value;
    }

    void update(const QList<Row> &next)
    {
        // sync is given the stored rows, the new list, the key that identifies a row across
        // updates and a function naming the roles that changed for a kept row; shown later checks
        // that m_rows ends equal to next.
        sync(
            m_rows, next, [](const Row &row) { return row.key; },
            [](const Row &before, const Row &after) {
                // Only the value counts; equal values report no roles, so no change is announced.
                return before.value == after.value ? QList<int> {} : QList<int> {Qt::DisplayRole};
            });
    }

    [[nodiscard]] QStringList shown() const
    {
        QStringList out;
        // Reads through rowCount, index and data, as a view would, rather than m_rows directly.
        for (int i = 0; i < rowCount(); ++i)
            out << data(index(i), Qt::DisplayRole).toString();
        return out;
    }

private:
    QList<Row> m_rows;
};

QList<KeyValueRows::Row> rowsOf(const QStringList &keys, const QString &value)
{
    QList<KeyValueRows::Row> rows;
    for (const QString &key : keys)
        rows.append({key, value});
    return rows;
}

using Kind = RowStep::Kind;

TEST(RowSyncTest, StepsForTheChangesALiveListSees)
{
    // Each case names the keys before and after and the exact steps, written as kind, first, last
    // and, for a move, the target.
    const struct {
        const char *name;
        const char *current;
        const char *next;
        std::vector<RowStep> steps;
    } cases[] = {
        {"unchanged", "a b c", "a b c", {}},
        {"first list", "", "a b c", {{Kind::insert, 0, 2}}},
        {"all gone", "a b c", "", {{Kind::remove, 0, 2}}},
        {"one added in the middle", "a c", "a b c", {{Kind::insert, 1, 1}}},
        {"one added at the end", "a b", "a b c", {{Kind::insert, 2, 2}}},
        {"one removed", "a b c", "a c", {{Kind::remove, 1, 1}}},
        {"two runs removed, the later first", "a b c d e", "a d", {{Kind::remove, 4, 4}, {Kind::remove, 1, 2}}},
        {"a chat with a new message goes to the top", "a b c d", "d a b c", {{Kind::move, 3, 3, 0}}},
        {"one moved up while another is added", "a b c", "c x a b", {{Kind::move, 2, 2, 0}, {Kind::insert, 1, 1}}},
        {"removed and added in one change", "a b c", "a c d", {{Kind::remove, 1, 1}, {Kind::insert, 2, 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RowStep> steps = planRowSync(keys(c.current), keys(c.next));
        EXPECT_EQ(steps, c.steps);
        // "a b c" to "c x a b": moving 2 to 0 gives "c a b", inserting at 1 gives "c x a b".
        EXPECT_EQ(apply(keys(c.current), keys(c.next), steps), keys(c.next));
    }
}

// Every ordered choice of up to four keys, to every other one.
TEST(RowSyncTest, AnyListBecomesAnyOther)
{
    const std::vector<QStringList> lists = everyOrderedChoice();
    ASSERT_EQ(lists.size(), 65u);
    for (const QStringList &current : lists) {
        for (const QStringList &next : lists) {
            const std::vector<RowStep> steps = planRowSync(current, next);
            ASSERT_EQ(apply(current, next, steps), next)
                << current.join(' ').toStdString() << " -> " << next.join(' ').toStdString();
            // The plan never takes more steps than the two lists have rows together, at most 8
            // here.
            ASSERT_LE(steps.size(), size_t(current.size() + next.size()));
        }
    }
}

// The same changes as a model announces them, under the item model tester: every row a view keeps
// moves or stays, the rest come and go, and a row whose value changed says so.
TEST(RowSyncTest, AModelAnnouncesEveryChangeWithinTheItemModelContract)
{
    const std::vector<QStringList> lists = everyOrderedChoice();
    for (const QStringList &current : lists) {
        for (const QStringList &next : lists) {
            KeyValueRows model;
            // The checker is attached before any update so it watches both of them.
            testing_support::checkModelContract(&model);
            // The first update fills the model with "old" and the second with "new", so every kept
            // key's value changes.
            model.update(rowsOf(current, QStringLiteral("old")));
            QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
            QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
            model.update(rowsOf(next, QStringLiteral("new")));

            QStringList expected;
            for (const QString &key : next)
                expected << key + QStringLiteral("=new");
            ASSERT_EQ(model.shown(), expected)
                << current.join(' ').toStdString() << " -> " << next.join(' ').toStdString();
            // Changes must arrive as inserts, removes and moves, never as a reset.
            ASSERT_EQ(resets.count(), 0);
            // One announcement for each row that was there before and is there still.
            qsizetype kept = 0;
            for (const QString &key : next)
                kept += current.contains(key) ? 1 : 0;
            // Only kept rows announce a value change, so "a b" to "b c" expects one dataChanged,
            // for b.
            ASSERT_EQ(changes.count(), kept);
        }
    }
}

} // namespace
