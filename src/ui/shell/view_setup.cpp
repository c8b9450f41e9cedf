#include "ui/shell/view_setup.h"

#include "app/scope/app_scope.h"
#include "support/text_locale.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/file_picker.h"
#include "ui/shell/open_source_notices.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickStyle>

#include <utility>

// Made by qt_add_qml_module: registers the Varnel module's types. Referenced here so that the
// linker keeps it out of the static library.
void qml_register_types_Varnel();

namespace varnel {

namespace {

// Where Debian's icon font package puts its file; elsewhere the font ships with the app.
const char *const systemIconFont = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

void addFont(const QString &path)
{
    if (QFontDatabase::addApplicationFont(path) < 0)
        qWarning().noquote() << "varnel: could not load the font" << path;
}

} // namespace

void registerFonts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    const QDir bundled(QStringLiteral(":/assets/fonts/google_sans_flex"));
    const QStringList files = bundled.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        addFont(bundled.filePath(file));
    if (QFile::exists(QString::fromLatin1(systemIconFont)))
        addFont(QString::fromLatin1(systemIconFont));
    OpenSourceNotices::add(QStringLiteral("Google Sans Flex"),
        [] { return OpenSourceNotices::readFile(QStringLiteral(":/assets/fonts/google_sans_flex/OFL.txt")); });
    // The libraries the app is built from, in the order the licences page lists them.
    const std::pair<const char *, const char *> libraries[] = {
        {"Qt", ":/assets/licenses/qt.txt"},
        {"QCoro", ":/assets/licenses/qcoro.txt"},
        {"SQLite", ":/assets/licenses/sqlite.txt"},
        {"nlohmann::json", ":/assets/licenses/nlohmann_json.txt"},
        {"md4c", ":/assets/licenses/md4c.txt"},
    };
    for (const auto &[package, file] : libraries) {
        const QString path = QString::fromLatin1(file);
        OpenSourceNotices::add(QString::fromLatin1(package), [path] { return OpenSourceNotices::readFile(path); });
    }
}

AppBridge *installViews(QQmlEngine &engine, AppScope &scope)
{
    static void (*volatile keepRegistration)() = &qml_register_types_Varnel;
    Q_UNUSED(keepRegistration);

    // Dates and numbers read as every other text does, whatever the system's locale.
    useTextLocale();
    // Material is the base; the kit restyles every control on top of it.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    registerFonts();
    QPointer<QQmlEngine> dialogs(&engine);
    scope.override(filePickerProvider, [dialogs](const Ref &) -> std::shared_ptr<FilePicker> {
        return std::make_shared<DialogFilePicker>(dialogs.data());
    });
    return AppBridge::install(&engine, &scope);
}

} // namespace varnel
