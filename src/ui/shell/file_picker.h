#pragma once
// The native folder and file pickers as the views use them: each answers the chosen path, or
// none when the user cancelled. The app opens Qt Quick's dialogs; tests replace the picker through
// the scope (`scope.override(filePickerProvider, ...)`) with one that answers at once.

#include "app/scope/app_scope.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QQmlEngine;

namespace varnel {

class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // A folder: the one shown, unless the user selects one of its subfolders; acceptLabel names
    // the confirm button ("Open", "Choose").
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) = 0;
    // One existing file of the named type, e.g. "Markdown" with {"*.md"}, that the user selected.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QString typeName, QStringList patterns) = 0;
    // Any one existing file, a program to run; acceptLabel names the confirm button.
    virtual QCoro::Task<std::optional<QString>> pickProgram(QString title, QString acceptLabel) = 0;
};

// Qt Quick's dialogs, made in the engine and shown over its window. A dialog that cannot be made
// or shown (a QML module of the fallback dialogs missing, no window) answers as cancelled, after
// logging why and showing the reason as a toast: the user is never left with a click that does
// nothing.
class DialogFilePicker : public FilePicker
{
public:
    explicit DialogFilePicker(QQmlEngine *engine);
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) override;
    QCoro::Task<std::optional<QString>> pickFile(QString title, QString typeName, QStringList patterns) override;
    QCoro::Task<std::optional<QString>> pickProgram(QString title, QString acceptLabel) override;

    // The dialog open now (a FolderDialog or FileDialog of Qt Quick Dialogs), or null; for tests,
    // which answer it as the user would.
    [[nodiscard]] QObject *openDialog() const { return m_open->data(); }

private:
    QPointer<QQmlEngine> m_engine;
    std::shared_ptr<QPointer<QObject>> m_open = std::make_shared<QPointer<QObject>>();
};

// The toast shown when a picker cannot be opened: "Could not open the folder picker: <reason>".
[[nodiscard]] QString pickerFailureText(const QString &picker, const QString &reason);

// The run's picker. Without an engine to show dialogs in, every pick is cancelled; the app
// installs Qt Quick's dialogs when it prepares its engine.
extern const Provider<FilePicker> filePickerProvider;

} // namespace varnel
