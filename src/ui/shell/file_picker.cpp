#include "ui/shell/file_picker.h"

#include "ui/shell/app_bridge.h"
#include "ui/shell/toast_queue.h"

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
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

// The reason of a dialog's failure as Qt Quick printed it, for the user: the last line of its
// warnings without the QML file's location in front ("module \"Qt.labs.folderlistmodel\" is not
// installed").
QString pickerFailureReason(const QStringList &warnings)
{
    static const QRegularExpression location(QStringLiteral("^\\S+:\\d+(:\\d+)?:?\\s+"));
    for (auto it = warnings.crbegin(); it != warnings.crend(); ++it) {
        const QStringList lines = it->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            QString reason = line->trimmed();
            reason.remove(location);
            if (reason.endsWith(QLatin1Char(':')))
                continue;
            if (!reason.isEmpty())
                return reason;
        }
    }
    return QStringLiteral("the dialog did not open");
}

// Collects the QML warnings the engine prints while it lives: the dialogs say through them why
// they could not be made.
class DialogWarnings
{
public:
    explicit DialogWarnings(QQmlEngine *engine)
    {
        m_connection = QObject::connect(engine, &QQmlEngine::warnings, engine, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                m_texts.append(error.description());
        });
    }
    ~DialogWarnings() { QObject::disconnect(m_connection); }
    DialogWarnings(const DialogWarnings &) = delete;
    DialogWarnings &operator=(const DialogWarnings &) = delete;
    [[nodiscard]] const QStringList &texts() const { return m_texts; }

private:
    QMetaObject::Connection m_connection;
    QStringList m_texts;
};

// The fallback dialog Qt Quick made for a dialog just opened over the window: a popup that Qt
// gives the window as its parent when it shows it, of Qt Quick Dialogs' own types. None where the
// system has a native dialog.
QObject *shownFallback(QWindow *window)
{
    const auto children = window->findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly);
    for (QObject *child : children) {
        if ((child->inherits("QQuickFolderDialogImpl") || child->inherits("QQuickFileDialogImpl"))
            && child->property("visible").toBool())
            return child;
    }
    return nullptr;
}

QQuickItem *findItemOfType(QQuickItem *item, const char *type)
{
    if (!item)
        return nullptr;
    if (item->inherits(type))
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findItemOfType(child, type))
            return found;
    }
    return nullptr;
}

// Dresses the fallback dialog in the app's theme (FallbackPickerLook.qml), for as long as it
// lives. A look that cannot be made leaves Qt's own: the dialog works all the same.
void dressFallback(QQmlEngine *engine, QObject *fallback)
{
    QQuickItem *pathBar
        = findItemOfType(fallback->property("header").value<QQuickItem *>(), "QQuickFolderBreadcrumbBar");
    QObject *pathField = pathBar ? pathBar->property("textField").value<QObject *>() : nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Varnel/FallbackPickerLook.qml")));
    QObject *look = component.createWithInitialProperties({{QStringLiteral("dialog"), QVariant::fromValue(fallback)},
        {QStringLiteral("pathBar"), QVariant::fromValue(pathBar)},
        {QStringLiteral("pathField"), QVariant::fromValue(pathField)}});
    if (!look) {
        qWarning().noquote() << "varnel: the picker keeps Qt's own look:" << component.errorString();
        return;
    }
    look->setParent(fallback);
}

// Qt's fallback dialogs choose for the user whenever they list a folder. The folder dialog picks
// and highlights the first subfolder (after going up, the folder the user came from), and picks
// nothing in a folder without subfolders, where it disables its confirm button: "Add Project"
// inside a project added the project's first subfolder, and a project of files alone could be
// added only from its parent. The file dialog highlights its first row, a file nobody chose that
// Enter then opens, and after going up picks the folder the user came from, which its confirm
// button goes back into. So at every folder listed no row is highlighted and the pick is the
// folder shown, or no file: a folder picker picks the folder shown unless the user selects one
// of its subfolders, a file picker only a file the user selects. A click on a row, or the keys
// moving the highlight, still select that row through Qt's own handling of its list, and its
// confirm button follows the pick.
class ChoiceLeftToUser : public QObject
{
    Q_OBJECT
public:
    ChoiceLeftToUser(QObject *fallback, QQuickItem *list)
        : QObject(fallback)
        , m_fallback(fallback)
        , m_list(list)
        , m_folderPicker(fallback->inherits("QQuickFolderDialogImpl"))
    {
        const QMetaObject *type = fallback->metaObject();
        const QMetaProperty folder = type->property(type->indexOfProperty("currentFolder"));
        const QMetaMethod listed = metaObject()->method(metaObject()->indexOfSlot("folderListed()"));
        if (folder.hasNotifySignal())
            connect(fallback, folder.notifySignal(), this, listed);
        folderListed();
    }

public Q_SLOTS:
    // Qt has made its own choice for the folder by now: the signal comes after it.
    void folderListed()
    {
        // Cleared through the view's own property: the view then leaves it cleared when the
        // folder's rows arrive, where it would otherwise make the first row current.
        if (m_list)
            m_list->setProperty("currentIndex", -1);
        if (m_folderPicker)
            m_fallback->setProperty("selectedFolder", m_fallback->property("currentFolder"));
        else
            m_fallback->setProperty("selectedFile", QUrl());
    }

private:
    QObject *m_fallback;
    QPointer<QQuickItem> m_list;
    bool m_folderPicker;
};

// Qt gives the fallback dialog it makes to the window and never takes it back, so every pick would
// leave one behind, with its folder listing, until the window closes. It goes once the dialog that
// made it is gone (Qt's helper holds it until then).
struct FallbackReaper {
    QPointer<QObject> fallback;
    ~FallbackReaper()
    {
        if (fallback)
            fallback->deleteLater();
    }
};

void reportPickerFailure(QQmlEngine *engine, const QString &picker, const QString &reason)
{
    qWarning().noquote() << "varnel: could not open the" << picker << "picker:" << reason;
    if (AppBridge *bridge = AppBridge::of(engine))
        bridge->toasts()->show(pickerFailureText(picker, reason));
}

QCoro::Task<std::optional<QString>> runDialog(QPointer<QQmlEngine> engine, std::shared_ptr<QPointer<QObject>> open,
    QString picker, QByteArray source, QVariantMap properties, const char *resultProperty)
{
    if (!engine)
        co_return std::nullopt;
    // Declared before the dialog, so that it is done after the dialog is destroyed.
    FallbackReaper reaper;
    std::unique_ptr<QObject> dialog;
    QString failure;
    {
        const DialogWarnings warnings(engine);
        QQmlComponent component(engine);
        component.setData(source, QUrl());
        dialog.reset(component.create());
        if (!dialog) {
            failure = pickerFailureReason(warnings.texts() + QStringList {component.errorString()});
        } else {
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                dialog->setProperty(it.key().toUtf8().constData(), it.value());
            QWindow *window = windowForDialogs();
            if (window)
                dialog->setProperty("parentWindow", QVariant::fromValue(window));
            // The fallback dialogs are made when they open; one that cannot be made stays hidden.
            QMetaObject::invokeMethod(dialog.get(), "open");
            reaper.fallback = window ? shownFallback(window) : nullptr;
            if (!dialog->property("visible").toBool())
                failure = pickerFailureReason(warnings.texts());
            else if (reaper.fallback) {
                dressFallback(engine, reaper.fallback);
                new ChoiceLeftToUser(reaper.fallback, reaper.fallback->property("contentItem").value<QQuickItem *>());
            }
        }
    }
    if (!failure.isEmpty()) {
        reportPickerFailure(engine, picker, failure);
        co_return std::nullopt;
    }
    QPointer<DialogAnswer> answer = new DialogAnswer(dialog.get());
    QObject::connect(dialog.get(), SIGNAL(accepted()), answer, SLOT(accept()));
    QObject::connect(dialog.get(), SIGNAL(rejected()), answer, SLOT(reject()));
    *open = dialog.get();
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

QString pickerFailureText(const QString &picker, const QString &reason)
{
    return QStringLiteral("Could not open the %1 picker: %2").arg(picker, reason);
}

DialogFilePicker::DialogFilePicker(QQmlEngine *engine)
    : m_engine(engine)
{ }

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFolder(QString title, QString acceptLabel)
{
    return runDialog(m_engine, m_open, QStringLiteral("folder"),
        QByteArrayLiteral("import QtQuick.Dialogs\nFolderDialog {}\n"),
        {{QStringLiteral("title"), title}, {QStringLiteral("acceptLabel"), acceptLabel}}, "selectedFolder");
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickFile(QString title, QString typeName, QStringList patterns)
{
    const QString filter = QStringLiteral("%1 (%2)").arg(typeName, patterns.join(QLatin1Char(' ')));
    return runDialog(m_engine, m_open, QStringLiteral("file"),
        QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFile }\n"),
        {{QStringLiteral("title"), title}, {QStringLiteral("nameFilters"), QStringList {filter}}}, "selectedFile");
}

QCoro::Task<std::optional<QString>> DialogFilePicker::pickProgram(QString title, QString acceptLabel)
{
    return runDialog(m_engine, m_open, QStringLiteral("program"),
        QByteArrayLiteral("import QtQuick.Dialogs\nFileDialog { fileMode: FileDialog.OpenFile }\n"),
        {{QStringLiteral("title"), title}, {QStringLiteral("acceptLabel"), acceptLabel}}, "selectedFile");
}

} // namespace varnel

#include "file_picker.moc"
