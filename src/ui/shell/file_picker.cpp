#include "ui/shell/file_picker.h"

#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

namespace varnel {

namespace {

// Turns the dialog's accepted and rejected signals, known only by name, into one signal that a
// coroutine can wait for.
class DialogAnswer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void answered(bool accepted);

public Q_SLOTS:
    void accept() { Q_EMIT answered(true); }
    void reject() { Q_EMIT answered(false); }
};

QWindow *windowForDialogs()
{
    if (QWindow *focused = QGuiApplication::focusWindow())
        return focused;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow *window : windows) {
        if (qobject_cast<QQuickWindow *>(window) && window->isVisible())
            return window;
    }
    return nullptr;
}

QCoro::Task<std::optional<QString>> runDialog(
    QPointer<QQmlEngine> engine, QByteArray source, QVariantMap properties, const char *resultProperty)
{
    if (!engine)
        co_return std::nullopt;
    QQmlComponent component(engine);
    component.setData(source, QUrl());
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog) {
        qWarning().noquote() << "varnel: the file dialog could not be made:" << component.errorString();
        co_return std::nullopt;
    }
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        dialog->setProperty(it.key().toUtf8().constData(), it.value());
    if (QWindow *window = windowForDialogs())
        dialog->setProperty("parentWindow", QVariant::fromValue(window));
    QPointer<DialogAnswer> answer = new DialogAnswer(dialog.get());
    QObject::connect(dialog.get(), SIGNAL(accepted()), answer, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), answer, SLOT(reject()));
    QMetaObject::invokeMethod(dialog.get(), "open");
    const bool accepted = co_await qCoro(answer.data(), &DialogAnswer::answered);
    if (!accepted)
        co_return std::nullopt;
    const QUrl chosen = dialog->property(resultProperty).toUrl();
    if (!chosen.isLocalFile())
        co_return std::nullopt;
    co_return chosen.toLocalFile();
}

} // namespace

const Provider<FilePicker> filePickerProvider {"filePickerProvider", [](const Ref &) -> std::shared_ptr<FilePicker> {
                                                   return std::make_shared<DialogFilePicker>(nullptr);
                                               }};

DialogFilePicker::DialogFilePicker(QQmlEngine *engine)
    : m_engine(engine)
{ }

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFolder(QString title, QString acceptLabel)
{
    return runDialog(m_engine, QByteArrayLiteral("import QtQuick.Dialogs\nFolderDialog {}\n"),
        {{QStringLiteral("title"), title}, {QStringLiteral("acceptLabel"), acceptLabel}}, "selectedFolder");
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(QString title, QString typeName, QStringList patterns)
{
    const QString filter = QStringLiteral("%1 (%2)").arg(typeName, patterns.join(QLatin1Char(' ')));
    return runDialog(m_engine,
        QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFile }\n"),
        {{QStringLiteral("title"), title}, {QStringLiteral("nameFilters"), QStringList {filter}}}, "selectedFile");
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickProgram(QString title, QString acceptLabel)
{
    return runDialog(m_engine,
        QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFile }\n"),
        {{QStringLiteral("title"), title}, {QStringLiteral("acceptLabel"), acceptLabel}}, "selectedFile");
}

} // namespace varnel

#include "file_picker.moc"
