/*
 * Builds the handoff prompt in two passes over one layout. Each fixed piece and each earlier
 * request or turn is rendered once into a Draft. A loop then measures the draft through a counting
 * writer, and while it is over maxTotalChars it drops or cuts one piece per round, the least
 * important first. When the loop stops, the same layout is written out as text, so the measured
 * and the rendered lengths agree. summarizeRequest stands apart from the build and reduces a
 * request to one short line.
 */
#include "conversation/handoff_builder.h"

#include "support/text_cut.h"

#include <QStringView>

#include <algorithm>

namespace varnel {

namespace {

const QString earlierHeading = QStringLiteral("\n## Earlier requests in this chat (oldest first)\n");
const QString recentHeading = QStringLiteral("\n## Recent conversation (oldest first)\n");

// A part of the prompt that the budget loop may drop item by item: the rendered items and the
// length of those still kept.
struct Droppable {
    // Dropped items stay in the list. from is the index of the oldest item still kept, and length
    // is the summed size of items from there to the end. add and dropOldest keep these in step, so
    // measuring never walks the items.
    QStringList items;
    qsizetype from = 0;
    qsizetype length = 0;

    void add(QString item)
    {
        length += item.size();
        items.append(std::move(item));
    }
    [[nodiscard]] qsizetype left() const { return items.size() - from; }
    // Has no guard of its own: callers drop only while left() is above zero.
    void dropOldest() { length -= items.at(from++).size(); }
};

// The prompt in the pieces the budget loop changes. The fixed pieces and every item are rendered
// once, so each round of the loop only measures.
struct Draft {
    QString front; // opening lines, project and summary
    Droppable earlier;
    Droppable recent;
    QString partialHeading;
    QString partial; // empty: no unfinished reply shown
    bool isGitRepo = false;
    QString status;
    QString diff;
    QString back; // the current request
};

struct Writer {
    QString text;
    void add(QStringView piece) { text += piece; }
    void add(const Droppable &part)
    {
        for (qsizetype i = part.from; i < part.items.size(); ++i)
            text += part.items.at(i);
    }
};

// Adds only sizes, so a measuring round costs a few additions however long the prompt is.
struct Counter {
    qsizetype length = 0;
    void add(QStringView piece) { length += piece.size(); }
    void add(const Droppable &part) { length += part.length; }
};

// The one description of the layout, used both to measure and to render.
template<typename Out>
void write(Out &out, const Draft &draft)
{
    out.add(draft.front);
    // A part with nothing left loses its heading too, so dropping its last item also saves the
    // heading's length.
    if (draft.earlier.left() > 0) {
        out.add(earlierHeading);
        out.add(draft.earlier);
    }
    if (draft.recent.left() > 0) {
        out.add(recentHeading);
        out.add(draft.recent);
    }
    // partialHeading is always built, but it is counted and written only while partial is
    // non-empty.
    if (!draft.partial.isEmpty()) {
        out.add(draft.partialHeading);
        out.add(draft.partial);
        out.add(u"\n");
    }
    out.add(u"\n## Repository state\n");
    // Decided by input.isGitRepo alone; the snapshot only fills in the status and diff shown here.
    if (draft.isGitRepo) {
        out.add(u"git status:\n```\n");
        out.add(draft.status.isEmpty() ? QStringView(u"(clean)") : QStringView(draft.status));
        out.add(u"\n```\n");
        if (!draft.diff.isEmpty()) {
            out.add(u"git diff HEAD (may be truncated):\n```diff\n");
            out.add(draft.diff);
            out.add(u"\n```\n");
        }
    } else {
        out.add(u"Not a git repository. Inspect the files directly.\n");
    }
    out.add(draft.back);
}

qsizetype measure(const Draft &draft)
{
    Counter counter;
    write(counter, draft);
    return counter.length;
}

QString render(const Draft &draft)
{
    Writer writer;
    write(writer, draft);
    return writer.text;
}

// The end of the text: "…" and its last max − 1 characters when it is longer than max.
QString keepEnd(const QString &text, qsizetype max)
{
    // The ellipsis is one character, which leaves max − 1 for the tail: with max 4000, a
    // 9000-character reply keeps its last 3999 characters.
    if (text.size() <= max)
        return text;
    return QStringLiteral("…") + tailOf(text, max - 1);
}

bool isConversation(const ChatMessage &message)
{
    // Only user and assistant turns with visible text count; every other role and every blank
    // message is left out.
    return (message.role == MessageRole::user || message.role == MessageRole::assistant)
        && !message.content.trimmed().isEmpty();
}

QString speaker(const ChatMessage &message, const QHash<QString, QString> &agentNames)
{
    if (message.role == MessageRole::user)
        return QStringLiteral("User");
    // An assistant turn is named by its agent's display name, or by the raw agent id when
    // agentNames has no entry for it.
    if (message.providerId)
        return agentNames.value(*message.providerId, *message.providerId);
    return QStringLiteral("Assistant");
}

QString front(const HandoffInput &input, int maxSummaryChars)
{
    QString text;
    // sameAgent wins over fromName: the receiving agent is told it continues its own conversation
    // even when a previous name is known.
    if (input.sameAgent)
        text += QStringLiteral(
            "You are continuing an earlier conversation with this user. Review the repo state, then continue.\n");
    else if (!input.fromName)
        text += QStringLiteral(
            "You are continuing work started by another AI agent. Review the repo state, then continue.\n");
    else
        text += QStringLiteral(
            "You are continuing work started by another AI agent (%1). Review the repo state, then continue.\n")
                    .arg(*input.fromName);
    text += QStringLiteral(
        "You are %1. The conversation so far is below for context only; act on the current request at the end.\n")
                .arg(input.toName);

    // The Project section appears only when at least one of its three lines would.
    if (input.projectName || input.workingDir || input.chatTitle) {
        text += QStringLiteral("\n## Project\n");
        if (input.projectName)
            text += QStringLiteral("Project: ") + *input.projectName + QLatin1Char('\n');
        if (input.workingDir)
            text += QStringLiteral("Folder: ") + *input.workingDir + QLatin1Char('\n');
        if (input.chatTitle)
            text += QStringLiteral("Chat: ") + *input.chatTitle + QLatin1Char('\n');
    }

    // A missing or blank summary leaves out the whole section, heading included.
    const QString summary = input.summary.value_or(QString()).trimmed();
    if (!summary.isEmpty()) {
        text += QStringLiteral("\n## Summary of the conversation before this point\n");
        text += truncateMiddle(summary, maxSummaryChars) + QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString HandoffBuilder::build(const HandoffInput &input) const
{
    Draft draft;
    draft.front = front(input, maxSummaryChars);
    for (const QString &request : input.earlierRequests)
        draft.earlier.add(QStringLiteral("- ") + request + QLatin1Char('\n'));
    for (const ChatMessage &message : input.recent) {
        if (!isConversation(message))
            continue;
        draft.recent.add(QStringLiteral("\n### ") + speaker(message, input.agentNames) + QLatin1Char('\n')
            + truncateMiddle(message.content.trimmed(), maxMessageChars) + QLatin1Char('\n'));
    }
    if (input.partialReply)
        draft.partial = keepEnd(input.partialReply->trimmed(), maxPartialChars);
    draft.partialHeading = QStringLiteral("\n## Unfinished reply from %1 (cut off by its usage limit)\n")
                               .arg(input.fromName.value_or(QStringLiteral("the previous agent")));
    draft.isGitRepo = input.isGitRepo;
    if (input.git) {
        // A status git could not give says nothing about the tree; shown as empty it would read "(clean)".
        draft.status = input.git->status.value_or(QStringLiteral("(git status unavailable)"));
        draft.diff = input.git->diff.value_or(QString());
    }
    draft.back = QStringLiteral("\n## Current request\n") + input.request.trimmed() + QLatin1Char('\n');

    // Least important first: older requests, older turns, the middle of the diff, the last turns,
    // a short diff, the start of the unfinished reply, the status.
    constexpr qsizetype floor = 500;
    // Each round makes one change and measures again. Every branch but the last shrinks the draft,
    // so the loop ends either within budget or at the break.
    for (qsizetype length = measure(draft); length > maxTotalChars; length = measure(draft)) {
        const qsizetype over = length - maxTotalChars;
        if (draft.earlier.left() > 0) {
            draft.earlier.dropOldest();
        } else if (draft.recent.left() >= 3) {
            draft.recent.dropOldest();
        } else if (draft.diff.size() > floor) {
            // The cut removes the overshoot but never goes below 500 characters, and it removes at
            // least one: a 25000-character prompt gives over = 1000, so a 3000-character diff is
            // cut to clamp(2000, 500, 2999) = 2000.
            draft.diff
                = truncateMiddle(draft.diff, int(std::clamp(draft.diff.size() - over, floor, draft.diff.size() - 1)));
        } else if (draft.recent.left() > 0) {
            draft.recent.dropOldest();
        } else if (!draft.diff.isEmpty()) {
            draft.diff.clear();
        } else if (draft.partial.size() > floor) {
            // Like the diff, but the end of the reply is kept, so the latest text it wrote is what
            // remains.
            draft.partial
                = keepEnd(draft.partial, std::clamp(draft.partial.size() - over, floor, draft.partial.size() - 1));
        } else if (draft.status.size() > floor) {
            // Cut straight to the floor; if the prompt is still too long, the next round reaches
            // the break.
            draft.status = truncateMiddle(draft.status, int(floor));
        } else {
            // The prompt may stay over maxTotalChars here, because the front, the current request,
            // a status of at most 500 characters and up to 500 of the partial reply are never cut
            // further.
            break;
        }
    }
    return render(draft);
}

QString summarizeRequest(const QString &text, int max)
{
    QString line;
    for (const QString &each : text.split(QLatin1Char('\n'))) {
        line = each.trimmed();
        if (!line.isEmpty())
            break;
    }
    // When no line is non-blank, line holds the last trimmed line, which is empty. A 200-character
    // line with max 160 becomes its first 159 characters and "…", 160 in all.
    if (line.size() <= max)
        return line;
    return headOf(line, std::max(0, max - 1)) + QStringLiteral("…");
}

} // namespace varnel
