/*
 * Pure functions behind the settings screen. They turn the cooldown field's text into a value to
 * store, reorder agent ids after a drop, place rows while one is dragged, and build the text of
 * agent rows, the permission line, the save button and the About lines. None keeps state between
 * calls, so each answer depends only on its arguments and on the product's name and status labels.
 */
#include "ui/settings/settings_rules.h"

#include "support/product.h"
#include "ui/status/provider_state_text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace varnel {

MinutesCommit commitMinutes(const QString &text, int current)
{
    bool ok = false;
    // Read wide, so that a long run of digits clamps to the maximum instead of failing to read.
    const qlonglong typed = text.trimmed().toLongLong(&ok);
    // Text that does not read as a whole number, or reads below the minimum, shows the stored
    // value again and stores nothing. For example, "abc" or "0" with 30 stored gives "30" and no
    // store.
    if (!ok || typed < minCooldownMinutes)
        return {QString::number(current), std::nullopt};
    const int kept = int(std::min<qlonglong>(typed, maxCooldownMinutes));
    // The store is empty when the clamped value equals the stored one, so an unchanged commit
    // writes nothing. For example, " 90 " with 30 stored gives "90" and stores 90, while "5000"
    // with 1440 stored gives "1440" and no store.
    return {QString::number(kept), kept == current ? std::nullopt : std::optional<int>(kept)};
}

QStringList reorderedIds(const QStringList &ids, int from, int to)
{
    // `to` is the index after the move, so it must also lie in 0..size-1. For example, [a,b,c]
    // from 0 to 2 takes a, leaving [b,c], then inserts at 2, giving [b,c,a].
    if (from < 0 || from >= ids.size() || to < 0 || to >= ids.size())
        return ids;
    QStringList next = ids;
    const QString moved = next.takeAt(from);
    next.insert(to, moved);
    return next;
}

int dragLandingIndex(int from, double offset, double rowHeight, int count)
{
    // No rows or no row height keeps the row where it started and avoids dividing by zero.
    if (count <= 0 || rowHeight <= 0)
        return from;
    // The offset is rounded to whole rows. For example, offset 70 with row height 40 gives 1.75,
    // which rounds to 2 steps; from 1 with count 3 gives 3, which is clamped to 2.
    const int steps = int(std::lround(offset / rowHeight));
    return std::clamp(from + steps, 0, count - 1);
}

int dragRowPosition(int index, int from, int to)
{
    if (from < 0 || to < 0)
        return index;
    if (index == from)
        return to;
    // The rows between the two places close the gap. For example, dragging from 1 to 3 moves rows
    // 2 and 3 to 1 and 2, and row 1 is shown at 3. Dragging up from 3 to 1 moves rows 1 and 2 to 2
    // and 3.
    if (from < index && index <= to)
        return index - 1;
    if (to <= index && index < from)
        return index + 1;
    return index;
}

QString agentDetails(const ProviderConfig &config, const std::optional<QString> &version)
{
    QStringList parts;
    // A non-empty custom path wins over the run command's first word. For example, run command
    // ["x","-y"], version "1.2" and default model "m" on a built-in agent give "x   1.2   model
    // m".
    if (config.customExecutablePath && !config.customExecutablePath->isEmpty())
        parts << *config.customExecutablePath;
    else if (!config.runCommand.isEmpty())
        parts << config.runCommand.first();
    if (version && !version->isEmpty())
        parts << *version;
    if (config.defaultModel && !config.defaultModel->isEmpty())
        parts << QStringLiteral("model ") + *config.defaultModel;
    if (!config.fallbackModels.isEmpty())
        parts << QStringLiteral("then ") + config.fallbackModels.join(QStringLiteral(", "));
    if (!config.isBuiltIn)
        parts << QStringLiteral("custom");
    return parts.join(QStringLiteral("   "));
}

QString agentStateText(bool enabled, const std::optional<ProviderState> &state)
{
    // Being off wins over any status.
    if (!enabled)
        return QStringLiteral("Off");
    return statusLabel(state.value_or(ProviderState::checking));
}

QString permissionLine(PermissionMode mode)
{
    switch (mode) {
    case PermissionMode::ask:
        return QStringLiteral("Read and answer. Anything that needs approval is skipped, because %1 runs agents "
                              "without a terminal to ask in.")
            .arg(productName());
    case PermissionMode::autoEdit:
        return QStringLiteral("Read and edit files in the project. Restore points let you undo their changes.");
    case PermissionMode::fullAuto:
        return QStringLiteral("Edit files and run commands without asking. Use only in projects you trust.");
    case PermissionMode::plan:
        return QStringLiteral("Plan only.");
    }
    // Reached only for a value that is none of the four cases, which gives an empty line.
    return {};
}

SaveButton instructionsSaveButton(bool loaded, const QString &typed, const QString &saved)
{
    // Before the stored text is read, the button reads "Save" but stays disabled. Once typed and
    // saved text match, it reads "Saved".
    if (!loaded)
        return {QStringLiteral("Save"), false};
    if (typed == saved)
        return {QStringLiteral("Saved"), false};
    return {QStringLiteral("Save"), true};
}

QStringList aboutLines(const ProductAddresses &addresses)
{
    QStringList lines;
    // The order is fixed, and empty addresses are skipped, so the result holds zero to three
    // lines.
    const std::pair<QString, QString> labelled[] = {{QStringLiteral("Terms: "), addresses.terms},
        {QStringLiteral("Privacy: "), addresses.privacy}, {QStringLiteral("Support: "), addresses.support}};
    for (const auto &[label, address] : labelled) {
        if (!address.isEmpty())
            lines.append(label + address);
    }
    return lines;
}

} // namespace varnel
