/*
 * Drives the skill editor for QML: it turns skills into maps and back, picks the folder scope,
 * checks the input and runs the save. QML sets scope, projectDir, skill and importedFrom; setSkill
 * and setProjectDir reset the chosen scope through initialEditorScope. save builds the skill with
 * skillToSave, checks it with skillEditorProblem, sets the saving flag and hands _save to the
 * scope. _save finds the folder, the global one by waiting on its provider for up to ten seconds
 * and the project one from projectSkillsDir, then awaits the library. Success sends saved and
 * leaves saving set; failure clears it and shows the error.
 */
#include "ui/skills/skill_editor_model.h"

#include "app/skill_providers.h"
#include "conversation/skill_library.h"
#include "support/error_text.h"
#include "support/file_error.h"
#include "support/guard.h"
#include "support/product.h"
#include "ui/skills/skill_list_model.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <chrono>

namespace varnel {

namespace {

// Scope names used in maps and in skillScope; any other text reads as global.
const QString globalName = QStringLiteral("global");
const QString projectName = QStringLiteral("project");

// The global folder is known at once in practice; the bound keeps a broken scope from leaving the
// editor in its saving state for ever.
constexpr std::chrono::milliseconds folderWait = std::chrono::seconds(10);

// Awaits the provider while it loads, throwing FileError when no folder is known after that.
QCoro::Task<QString> globalSkillsFolder(AppScope *scope)
{
    const auto folder = scope->read(globalSkillsDirProvider);
    QElapsedTimer waited;
    waited.start();
    // Each stateChanged or timeout re-tests loading; the bound counts from the first wait, so
    // after 3 s of waits at most 7 s are left.
    while (folder->isLoading()) {
        const auto left = folderWait - std::chrono::milliseconds(waited.elapsed());
        // Time is up: the loop stops and the value check below decides.
        if (left <= std::chrono::milliseconds::zero())
            break;
        co_await qCoro(folder.get(), &StateNotifier::stateChanged, left);
    }
    // Still loading or failed: the provider's error, or a fixed text when it has none, becomes a
    // FileError.
    if (!folder->value())
        throw FileError(
            folder->error().isEmpty() ? QStringLiteral("The skills folder is not known.") : folder->error());
    co_return *folder->value();
}

} // namespace

QVariantMap skillToMap(const Skill &skill)
{
    QVariantMap map {{QStringLiteral("name"), skill.name}, {QStringLiteral("description"), skill.description},
        {QStringLiteral("body"), skill.body},
        {QStringLiteral("scope"), skill.scope == SkillScope::project ? projectName : globalName}};
    // A skill never saved has no path, so the key is left out.
    if (skill.path)
        map.insert(QStringLiteral("path"), *skill.path);
    return map;
}

std::optional<Skill> skillFromMap(const QVariantMap &map)
{
    // An empty map means a new skill.
    if (map.isEmpty())
        return std::nullopt;
    Skill skill {.name = map.value(QStringLiteral("name")).toString(),
        .description = map.value(QStringLiteral("description")).toString(),
        .body = map.value(QStringLiteral("body")).toString(),
        .scope
        = map.value(QStringLiteral("scope")).toString() == projectName ? SkillScope::project : SkillScope::global};
    const QString path = map.value(QStringLiteral("path")).toString();
    // An empty path is left absent, so the skill reads as new.
    if (!path.isEmpty())
        skill.path = path;
    return skill;
}

SkillScope initialEditorScope(const std::optional<Skill> &skill, bool hasProject)
{
    // A saved skill keeps its scope; a new one goes to the project when there is one.
    if (skill && skill->path)
        return skill->scope;
    return hasProject ? SkillScope::project : SkillScope::global;
}

Skill skillToSave(const std::optional<Skill> &edited, const QString &name, const QString &description,
    const QString &body, SkillScope scope)
{
    // The name is trimmed and lower-cased (" Review " gives "review"); the body is kept as typed.
    Skill skill {.name = name.trimmed().toLower(), .description = description.trimmed(), .body = body, .scope = scope};
    // The old path is kept only when the scope is unchanged; a skill moved to the other scope is
    // saved without a path.
    if (edited && edited->path && edited->scope == scope)
        skill.path = edited->path;
    return skill;
}

std::optional<QString> skillEditorProblem(const Skill &toSave)
{
    // The name is checked first, so its problem is the one shown.
    if (std::optional<QString> problem = skillNameProblem(toSave.name))
        return problem;
    if (toSave.body.trimmed().isEmpty())
        return QStringLiteral("Write what the agent should do.");
    // The library skips larger files when it reads the folder: such a skill would vanish after saving.
    if (toSave.toMarkdown().toUtf8().size() > maxSkillFileBytes)
        return QStringLiteral("The instructions are too long: a skill file holds at most %1 KB.")
            .arg(maxSkillFileBytes / 1024);
    // No problem found: the skill may be saved.
    return std::nullopt;
}

ChipInsertion chipInsertion(int textLength, int selectionStart, int selectionEnd, bool hasCaret, int insertedLength)
{
    // Ordered so that a backward selection works: start 8 and end 3 become 3 and 8.
    int start = std::min(selectionStart, selectionEnd);
    int end = std::max(selectionStart, selectionEnd);
    // With no caret or a range outside the text, the chip goes at the end: for a text of 20, start
    // and end are 20.
    if (!hasCaret || start < 0 || end > textLength) {
        start = textLength;
        end = textLength;
    }
    // The caret lands after the chip: start 3 with 10 inserted gives caret 13.
    return {start, end, start + insertedLength};
}

SkillEditorModel::SkillEditorModel(QObject *parent)
    : QObject(parent)
{ }

void SkillEditorModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT inputsChanged();
}

void SkillEditorModel::setProjectDir(const QString &folder)
{
    if (m_projectDir == folder)
        return;
    m_projectDir = folder;
    // A new project dir can change the default scope.
    resetScope();
    Q_EMIT inputsChanged();
}

QVariantMap SkillEditorModel::skill() const
{
    return m_skill ? skillToMap(*m_skill) : QVariantMap();
}

void SkillEditorModel::setSkill(const QVariantMap &skill)
{
    // No equality check: each set re-reads the map and resets the scope.
    m_skill = skillFromMap(skill);
    resetScope();
    Q_EMIT inputsChanged();
}

void SkillEditorModel::setImportedFrom(const QString &source)
{
    if (m_importedFrom == source)
        return;
    m_importedFrom = source;
    Q_EMIT inputsChanged();
}

QString SkillEditorModel::title() const
{
    return isNew() ? QStringLiteral("New skill") : QStringLiteral("Edit ") + skillCommandLabel(m_skill->name);
}

QString SkillEditorModel::bannerText() const
{
    // Only an imported skill gets a banner.
    if (m_importedFrom.isEmpty())
        return {};
    return QStringLiteral("From %1. Read it before saving: everything below is sent to the agent when you run it.")
        .arg(m_importedFrom);
}

QString SkillEditorModel::saveLabel() const
{
    // An imported skill is installed, any other saved.
    return m_importedFrom.isEmpty() ? QStringLiteral("Save") : QStringLiteral("Install");
}

QString SkillEditorModel::skillScope() const
{
    return m_chosenScope == SkillScope::project ? projectName : globalName;
}

QString SkillEditorModel::scopeHint() const
{
    return m_chosenScope == SkillScope::project
        ? QStringLiteral("Saved in the project as .nobra/skills/, so it can be committed and shared.")
        : QStringLiteral("Saved in %1, available in every project.").arg(productName());
}

QVariantList SkillEditorModel::variables()
{
    // A fixed list of chips, each with its label and tooltip.
    const std::pair<const char *, const char *> chips[] = {
        {"{git_diff}", "Uncommitted changes (git diff HEAD), shortened if long"},
        {"{git_status}", "git status --short --branch"},
        {"{branch}", "Current git branch"},
        {"{project_name}", "Project name"},
        {"{project_path}", "Project folder"},
        {"{date}", "Today's date (YYYY-MM-DD)"},
        {"{file:path}", "Contents of a file in the project, e.g. {file:README.md}"},
    };
    QVariantList list;
    for (const auto &[label, tooltip] : chips)
        list.append(QVariantMap {{QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("tooltip"), QString::fromUtf8(tooltip)}});
    return list;
}

void SkillEditorModel::setSkillScope(const QString &scope)
{
    // Any text other than "project" chooses global.
    const SkillScope chosen = scope == projectName ? SkillScope::project : SkillScope::global;
    if (chosen == m_chosenScope)
        return;
    m_chosenScope = chosen;
    Q_EMIT skillScopeChanged();
}

QVariantMap SkillEditorModel::insertion(
    int textLength, int selectionStart, int selectionEnd, bool hasCaret, int insertedLength) const
{
    const ChipInsertion at = chipInsertion(textLength, selectionStart, selectionEnd, hasCaret, insertedLength);
    return {{QStringLiteral("start"), at.start}, {QStringLiteral("end"), at.end}, {QStringLiteral("caret"), at.caret}};
}

void SkillEditorModel::save(const QString &name, const QString &description, const QString &body)
{
    // A save in flight or no scope ignores the press.
    if (m_saving || !m_scope)
        return;
    // Without a project there is only the global folder, whatever the choice says.
    const SkillScope scope = m_projectDir.isEmpty() ? SkillScope::global : m_chosenScope;
    Skill skill = skillToSave(m_skill, name, description, body, scope);
    // A problem is shown as the error and no save starts.
    if (const std::optional<QString> problem = skillEditorProblem(skill)) {
        setError(*problem);
        return;
    }
    // Set before the folder is looked up, so a second press never starts a second save.
    m_saving = true;
    // An error from an earlier try is cleared.
    setError({});
    Q_EMIT savingChanged();
    // The scope keeps the save task.
    m_scope->keep(_save(std::move(skill)));
}

QCoro::Task<> SkillEditorModel::_save(Skill skill)
{
    const Guard guard(this);
    // The scope and project dir are copied, so a change during the awaits does not move the save
    // elsewhere.
    const QPointer<AppScope> scope(m_scope);
    const QString projectDir = m_projectDir;
    std::optional<QString> failure;
    bool nameTaken = false;
    try {
        // A global skill stays inside the global folder, a project skill inside its project.
        QString folder;
        QString root;
        // An empty project dir forces the global folder here too.
        if (skill.scope == SkillScope::global || projectDir.isEmpty()) {
            // May throw FileError when the folder stays unknown; the catch below turns it into the
            // error text.
            folder = co_await globalSkillsFolder(scope.data());
            root = folder;
        } else {
            folder = projectSkillsDir(projectDir);
            root = projectDir;
        }
        // The model or scope may be gone after the await; then nothing more is done.
        if (!guard || !scope)
            co_return;
        const std::shared_ptr<SkillLibrary> library = scope->read(skillLibraryProvider);
        co_await library->save(skill, folder, root);
    } catch (const SkillNameTaken &taken) {
        // Not a failure of the disk: the user picks another name.
        failure = taken.message();
        nameTaken = true;
    } catch (...) {
        // Any other exception becomes its text, shown after "Could not save:".
        failure = varnel::errorText(std::current_exception());
    }
    // A destroyed model gets no signal and no state change.
    if (!guard)
        co_return;
    if (!failure) {
        // The editor goes away: saving stays set, so no second press gets through.
        Q_EMIT saved();
        co_return;
    }
    // Saving is cleared only on failure, so the user can try again.
    m_saving = false;
    Q_EMIT savingChanged();
    // A name clash shows its own message unchanged; an error X shows as "Could not save: X".
    setError(nameTaken ? *failure : QStringLiteral("Could not save: %1").arg(*failure));
}

void SkillEditorModel::resetScope()
{
    // The scope is reset only when it differs, so no signal is sent for the same value.
    const SkillScope scope = initialEditorScope(m_skill, !m_projectDir.isEmpty());
    if (scope == m_chosenScope)
        return;
    m_chosenScope = scope;
    Q_EMIT skillScopeChanged();
}

void SkillEditorModel::setError(const QString &error)
{
    // An unchanged error sends no signal.
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorTextChanged();
}

} // namespace varnel
