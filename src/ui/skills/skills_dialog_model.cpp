/*
 * Backs the skills dialog. Once QML has finished setting properties and a scope is set, start()
 * watches the skills provider keyed by the project folder. follow() copies each new value into the
 * SkillListModel and recomputes the loading state and the links not followed. Removing, importing
 * and downloading run as coroutines that hold a Guard and stop if the model is gone. Imports
 * deliver through importReady only while active; failures go to errorText, except downloads, which
 * raise downloadFailed.
 */
#include "ui/skills/skills_dialog_model.h"

#include "app/skill_providers.h"
#include "conversation/skill_downloader.h"
#include "conversation/skill_library.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "ui/shell/file_picker.h"
#include "ui/skills/skill_editor_model.h"
#include "ui/skills/skill_import.h"

#include <QDir>

namespace varnel {

SkillsDialogModel::SkillsDialogModel(QObject *parent)
    : QObject(parent)
    , m_list(new SkillListModel(this))
{ }

SkillsDialogModel::~SkillsDialogModel() = default;

void SkillsDialogModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    start();
}

void SkillsDialogModel::setProjectDir(const QString &folder)
{
    if (m_projectDir == folder)
        return;
    m_projectDir = folder;
    Q_EMIT projectDirChanged();
    start();
}

void SkillsDialogModel::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

bool SkillsDialogModel::loading() const
{
    // The spinner shows only while no rows are displayed, so a reload over existing rows keeps
    // them visible.
    return m_listLoading && m_list->count() == 0;
}

bool SkillsDialogModel::empty() const
{
    return !m_listLoading && m_list->count() == 0;
}

void SkillsDialogModel::classBegin()
{
    // m_complete starts true, so a model not made by QML loads as soon as its scope is set. Under
    // QML it waits for componentComplete, so scope and projectDir set in any order start a single
    // watch.
    m_complete = false;
}

void SkillsDialogModel::componentComplete()
{
    m_complete = true;
    start();
}

std::optional<QString> SkillsDialogModel::key() const
{
    // With no project the key is absent and only the global list is watched.
    if (m_projectDir.isEmpty())
        return std::nullopt;
    return m_projectDir;
}

void SkillsDialogModel::start()
{
    if (!m_complete || !m_scope)
        return;
    // Another project's list has nothing to do with this one's rows.
    m_list->setSkills({});
    // Assigning m_watch replaces the previous watch; follow() is called directly to pick up a
    // value that is already there.
    m_watch = m_scope->watch(skillsProvider, key(), [this] { follow(); });
    follow();
}

void SkillsDialogModel::follow()
{
    const auto list = m_watch.get();
    // The watch may not have produced a value yet.
    if (!list)
        return;
    m_listLoading = list->isLoading();
    if (list->value())
        m_list->setSkills(*list->value());
    else if (!m_listLoading)
        m_list->setSkills({}); // a failed load reads as no skills
    if (!m_listLoading) {
        // The list is loaded from the global folder, so that is known by now.
        const auto globalDir = m_scope->read(globalSkillsDirProvider);
        m_notFollowed = SkillLibrary::linksNotFollowed(globalDir->value().value_or(QString()), key());
    }
    Q_EMIT listStateChanged();
}

void SkillsDialogModel::reload()
{
    if (m_scope)
        m_scope->invalidate(skillsProvider, key());
}

QVariantMap SkillsDialogModel::skillFor(const QString &name) const
{
    // A linear search by exact name over the rows now shown.
    for (const Skill &skill : m_list->skills()) {
        if (skill.name == name)
            return skillToMap(skill);
    }
    return {};
}

QString SkillsDialogModel::deleteTitle(const QString &name) const
{
    return QStringLiteral("Delete %1?").arg(skillCommandLabel(name));
}

QString SkillsDialogModel::deleteMessage(const QString &name) const
{
    const std::optional<Skill> skill = skillFromMap(skillFor(name));
    // A skill without a file leaves only the heading line.
    const QString path = skill && skill->path ? QDir::toNativeSeparators(*skill->path) : QString();
    return QStringLiteral("The file is removed:\n") + path;
}

void SkillsDialogModel::removeSkill(const QString &name)
{
    const std::optional<Skill> skill = skillFromMap(skillFor(name));
    if (!skill || !m_scope)
        return;
    // The previous error is cleared before the removal starts, so it does not linger.
    setError({});
    m_scope->keep(_remove(*skill));
}

QCoro::Task<> SkillsDialogModel::_remove(Skill skill)
{
    // guard tells whether this object still exists after the await; members are touched only once
    // it is checked.
    const Guard guard(this);
    const std::shared_ptr<SkillLibrary> library = m_scope->read(skillLibraryProvider);
    std::optional<QString> failure;
    try {
        co_await library->remove(skill);
    } catch (...) {
        failure = varnel::errorText(std::current_exception());
    }
    // If the model was destroyed during the removal nothing is touched. Otherwise the list reloads
    // whether or not the removal failed.
    if (!guard)
        co_return;
    if (failure)
        setError(*failure);
    reload();
}

void SkillsDialogModel::importFile()
{
    if (!m_scope)
        return;
    setError({});
    spawn(_importFile());
}

QCoro::Task<> SkillsDialogModel::_importFile()
{
    const Guard guard(this);
    const std::shared_ptr<FilePicker> picker = m_scope->read(filePickerProvider);
    const std::optional<QString> path = co_await picker->pickFile(
        QStringLiteral("Import a skill"), QStringLiteral("Markdown"), {QStringLiteral("*.md")});
    // A cancelled picker gives no path, and a file chosen after the dialog closed is dropped.
    if (!guard || !path || !m_active)
        co_return;
    QString text;
    try {
        text = readImportFile(*path);
    } catch (...) {
        setError(varnel::errorText(std::current_exception()));
        co_return;
    }
    openImported(text, fileFallbackName(*path), importSourceName(*path));
}

void SkillsDialogModel::download(const QString &typed)
{
    // Only one download runs at a time; a call while one is pending is ignored.
    if (!m_scope || m_downloading)
        return;
    m_downloading = true;
    Q_EMIT downloadingChanged();
    setError({});
    spawn(_download(typed));
}

QCoro::Task<> SkillsDialogModel::_download(QString typed)
{
    const Guard guard(this);
    const std::shared_ptr<SkillDownloader> downloader = m_scope->read(skillDownloaderProvider);
    std::optional<QString> text;
    QString failure;
    try {
        text = co_await downloader->download(typed);
    } catch (...) {
        failure = varnel::errorText(std::current_exception());
    }
    if (!guard)
        co_return;
    // downloading is reset even when the dialog has closed, so a later download is not blocked;
    // only the result is dropped.
    m_downloading = false;
    Q_EMIT downloadingChanged();
    if (!m_active)
        co_return;
    // Without text, the toast carries the caught message, which is empty if nothing was thrown.
    if (!text) {
        Q_EMIT downloadFailed(QStringLiteral("Could not download: %1").arg(failure));
        co_return;
    }
    // The address as typed names the source in the banner, and its last path segment gives the
    // fallback name.
    openImported(*text, linkFallbackName(typed), typed);
}

void SkillsDialogModel::openImported(const QString &text, const QString &fallbackName, const QString &source)
{
    Q_EMIT importReady(skillToMap(importedSkill(text, fallbackName)), source);
}

void SkillsDialogModel::clearError()
{
    setError({});
}

void SkillsDialogModel::setError(const QString &error)
{
    // Setting the same text emits nothing, so clearing when no error is shown stays silent.
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorTextChanged();
}

} // namespace varnel
