/*
 * Holds the project instructions dialog's state, reading and writing through replaceable reader
 * and writer coroutines. setFolder resets the state and starts a load tagged with a fresh
 * generation; only a load whose generation is still current publishes its text and clears loading.
 * save runs only when no load or save is in progress, and a failed save clears saving and fills
 * saveError.
 */
#include "ui/chat/project_instructions_editor.h"

#include "conversation/instructions.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/spawn.h"

namespace varnel {

ProjectInstructionsEditor::ProjectInstructionsEditor(QObject *parent)
    : QObject(parent)
    , m_reader([](QString folder) { return Instructions::readProject(std::move(folder)); })
    , m_writer(
          [](QString folder, QString text) { return Instructions::writeProject(std::move(folder), std::move(text)); })
{ }

void ProjectInstructionsEditor::setFileAccess(Reader reader, Writer writer)
{
    m_reader = std::move(reader);
    m_writer = std::move(writer);
}

void ProjectInstructionsEditor::setFolder(const QString &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    m_loading = true;
    m_saveError.clear();
    // Empty when projectFileProblem finds no problem for the folder.
    m_notice = Instructions::projectFileProblem(folder).value_or(QString());
    Q_EMIT folderChanged();
    Q_EMIT changed();
    // Switching to folder A, then B: A's load carries 1 and B's 2, so A finishing late sees 1 != 2
    // and drops its text.
    spawn(_load(folder, ++m_generation));
}

QCoro::Task<> ProjectInstructionsEditor::_load(QString folder, int generation)
{
    const Guard guard(this);
    QString text;
    try {
        text = co_await m_reader(folder);
    } catch (...) {
        // An unreadable file opens the editor empty, as a missing one does.
        text.clear();
    }
    // A false guard means the object went away during the await, so no member is touched.
    if (!guard || generation != m_generation)
        co_return;
    m_loadedText = text;
    m_loading = false;
    Q_EMIT loaded();
    Q_EMIT changed();
}

void ProjectInstructionsEditor::save(const QString &text)
{
    // canSave is false while loading or saving, so an unread file is never overwritten with an
    // empty editor.
    if (!canSave() || m_folder.isEmpty())
        return;
    m_saving = true;
    m_saveError.clear();
    Q_EMIT changed();
    spawn(_save(m_folder, text));
}

QCoro::Task<> ProjectInstructionsEditor::_save(QString folder, QString text)
{
    const Guard guard(this);
    std::optional<QString> failure;
    try {
        co_await m_writer(folder, text);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!guard)
        co_return;
    if (!failure) {
        // The dialog goes away, so saving stays set and no second press gets through.
        Q_EMIT saved();
        co_return;
    }
    // Cleared on failure so another save can be tried.
    m_saving = false;
    m_saveError = QStringLiteral("Could not save NOBRA.md: %1").arg(*failure);
    Q_EMIT changed();
}

} // namespace varnel
