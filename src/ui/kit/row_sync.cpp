/*
 * Plans the steps by replaying them on a working copy of the keys. First every run of keys absent
 * from next is removed, back to front. Then positions are filled front to back, either by moving a
 * later row up or by inserting new keys.
 */
#include "ui/kit/row_sync.h"

#include <QSet>

namespace varnel {

std::vector<RowStep> planRowSync(const QStringList &current, const QStringList &next)
{
    std::vector<RowStep> steps;
    const QSet<QString> wanted(next.cbegin(), next.cend());
    QStringList rows = current;

    // From the end, so that the positions of the runs still to remove stay as they are.
    for (int i = int(rows.size()) - 1; i >= 0;) {
        if (wanted.contains(rows.at(i))) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !wanted.contains(rows.at(i)))
            --i;
        steps.push_back({RowStep::Kind::remove, i + 1, last});
        rows.remove(i + 1, last - i);
    }

    for (int i = 0; i < next.size(); ++i) {
        if (i < rows.size() && rows.at(i) == next.at(i))
            continue;
        // The search starts after i because rows before i already match next. For rows [b, a] and
        // next [a, b], at i = 0 'a' is found at 1 and moved to 0, after which position 1 matches.
        if (const int from = int(rows.indexOf(next.at(i), i + 1)); from > i) {
            steps.push_back({RowStep::Kind::move, from, from, i});
            rows.move(from, i);
            continue;
        }
        int last = i;
        // An insert run stops at the first key the rows already hold, which a later move or match
        // then places.
        while (last + 1 < next.size() && !rows.contains(next.at(last + 1)))
            ++last;
        steps.push_back({RowStep::Kind::insert, i, last});
        for (int k = i; k <= last; ++k)
            rows.insert(k, next.at(k));
        i = last;
    }
    return steps;
}

} // namespace varnel
