#pragma once
// The native folder and file pickers as the views use them: each answers the chosen path, or
// none when the user cancelled. The app opens Qt Quick's dialogs; tests replace the picker through
// the scope (`scope.override(filePickerProvider, ...)`) with one that answers at once.

#include "app/scope/app_scope.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QQmlEngine;

namespace varnel {

class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // A folder; acceptLabel names the confirm button ("Open", "Choose").
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) = 0;
    // One existing file of the named type, e.g. "Markdown" with {"*.md"}.
    virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QString typeName, QStringList patterns) = 0;
    // Any one existing file, a program to run; acceptLabel names the confirm button.
    virtual QCoro::Task<std::optional<QString>> pickProgram(QString title, QString acceptLabel) = 0;
};

// Qt Quick's dialogs, made in the engine and shown over its window.
class DialogFilePicker : public FilePicker
{
public:
    explicit DialogFilePicker(QQmlEngine *engine);
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) override;
    QCoro::Task<std::optional<QString>> pickFile(QString title, QString typeName, QStringList patterns) override;
    QCoro::Task<std::optional<QString>> pickProgram(QString title, QString acceptLabel) override;

private:
    QPointer<QQmlEngine> m_engine;
};

// The run's picker. Without an engine to show dialogs in, every pick is cancelled; the app
// installs Qt Quick's dialogs when it prepares its engine.
extern const Provider<FilePicker> filePickerProvider;

} // namespace varnel
