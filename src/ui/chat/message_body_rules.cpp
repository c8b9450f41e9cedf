#include "ui/chat/message_body_rules.h"

#include "support/text_cut.h"

namespace varnel {

bool bodyCollapsed(qsizetype length, bool expanded)
{
    return length > bodyCollapseLimit && !expanded;
}

BodyView bodyView(const BodyInput &input)
{
    const bool collapsed = bodyCollapsed(input.text.size(), input.expanded);
    BodyView view;
    if (input.live) {
        // The tail of a long streaming reply stays in sight; it is never parsed as markdown.
        view.shown = collapsed ? QStringLiteral("\u2026") + tailOf(input.text, bodyCollapseLimit) : input.text;
        return view;
    }
    view.shown = collapsed ? headOf(input.text, bodyCollapseLimit) : input.text;
    view.markdown = input.markdown && view.shown.size() <= bodyMarkdownLimit;
    if (collapsed)
        view.expandLabel = expandLabel(input.text.size());
    return view;
}

QString formatCount(qsizetype n)
{
    if (n < 1'000'000) {
        // Integer rounding, halves away from zero, so 60,500 reads 61k and not a banker's 60k.
        return QString::number((n + 500) / 1000) + u'k';
    }
    // In whole tenths of a million, so an exact half rounds up as it does below a million.
    const qsizetype tenths = (n + 50'000) / 100'000;
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + u'M';
}

QString expandLabel(qsizetype length)
{
    return QStringLiteral("Show the full message (%1 characters)").arg(formatCount(length));
}

} // namespace varnel
