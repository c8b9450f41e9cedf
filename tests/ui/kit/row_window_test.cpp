/*
 * Tests RowWindow, a proxy that shows at most size rows of its source starting at row first. The
 * case table checks clipping at both ends and a zero size. The second test checks that the window
 * keeps its positions while rows are inserted, removed, moved or replaced in front of it, so it
 * shows whatever now sits there.
 */
#include "ui/kit/row_window.h"

#include "harness/model_contract.h"

#include <QStringListModel>

#include <gtest/gtest.h>

using namespace varnel;

namespace {

// Reads the display text of column 0 for every row the window reports, in order.
QStringList shown(const RowWindow &window)
{
    QStringList rows;
    for (int row = 0; row < window.rowCount(); ++row)
        rows.append(window.index(row, 0).data().toString());
    return rows;
}

} // namespace

TEST(RowWindowTest, ShowsTheRowsOfItsWindowInTheListsOrder)
{
    struct Case {
        const char *name;
        int first, size;
        QStringList rows;
    };
    // A first below zero counts as zero, and a window that runs past the last row is cut to the
    // rows that exist: first 3 and size 5 over five rows give rows 3 and 4, that is d and e.
    const Case cases[] = {
        {"the start", 0, 2, {"a", "b"}},
        {"the middle", 1, 3, {"b", "c", "d"}},
        {"past the end", 3, 5, {"d", "e"}},
        {"before the start counts from the start", -4, 2, {"a", "b"}},
        {"nothing", 2, 0, {}},
        {"wholly past the end", 9, 3, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringListModel list({"a", "b", "c", "d", "e"});
        RowWindow window;
        testing_support::checkModelContract(&window);
        window.setSourceModel(&list);
        window.setFirst(c.first);
        window.setSize(c.size);
        EXPECT_EQ(shown(window), c.rows);
    }
}

TEST(RowWindowTest, FollowsRowsThatComeGoAndMoveBeforeIt)
{
    QStringListModel list({"a", "b", "c", "d", "e"});
    RowWindow window;
    testing_support::checkModelContract(&window);
    window.setSourceModel(&list);
    window.setFirst(1);
    window.setSize(2);
    ASSERT_EQ(shown(window), (QStringList {"b", "c"}));

    list.insertRows(0, 1);
    list.setData(list.index(0), "new");
    // The window keeps rows 1 and 2, not the items: with a row put in at 0 the list reads new, a,
    // b, c, d, e, so it shows a and b.
    EXPECT_EQ(shown(window), (QStringList {"a", "b"}));
    list.removeRows(0, 2);
    // After removing two rows the list reads b, c, d, e, and positions 1 and 2 hold c and d.
    EXPECT_EQ(shown(window), (QStringList {"c", "d"}));
    // The most recently updated chat moves to the top.
    list.moveRows({}, 3, 1, {}, 0);
    // Moving row 3 to the top gives e, b, c, d, so positions 1 and 2 now hold b and c.
    EXPECT_EQ(shown(window), (QStringList {"b", "c"}));
    list.setStringList({"x", "y", "z"});
    EXPECT_EQ(shown(window), (QStringList {"y", "z"}));
    list.setStringList({});
    EXPECT_EQ(shown(window), QStringList {});
    // A window over no list at all is empty too.
    window.setSourceModel(nullptr);
    EXPECT_EQ(window.rowCount(), 0);
}
