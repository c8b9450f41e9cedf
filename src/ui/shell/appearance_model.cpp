/*
 * Backs App.appearance by watching the appearance controller and the database through the scope
 * and reducing both to the properties QML reads, all announced by the one changed signal. Theme
 * mode and darkness come from the controller's state, with system mode deferring to the desktop
 * palette. The root screen and onboarding page come from rootChoiceFor, fed the onboarding and
 * consent flags and whether the database reported an unreadable file. The setters map QML's
 * strings to controller operations and hand each resulting write to the scope's keep().
 */
#include "ui/shell/appearance_model.h"

#include "app/appearance_controller.h"
#include "app/data_providers.h"
#include "data/app_database.h"
#include "ui/shell/root_screen.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>

namespace varnel {

AppearanceModel::AppearanceModel(AppScope &scope, QObject *parent)
    : QObject(parent)
    , m_scope(scope)
{
    // The watch calls back on every state change and on a rebuild of the controller alike.
    m_controller = scope.watch(appearanceProvider, [this] { Q_EMIT changed(); });
    // The file is judged by the statement that opens it, whichever container issues it.
    m_database = scope.watch(databaseProvider, [this] {
        // Reconnecting comes before the signal, so listeners already read the new database's
        // state.
        followDatabase();
        Q_EMIT changed();
    });
    // Connects to the database that exists when the model is made.
    followDatabase();
}

void AppearanceModel::followDatabase()
{
    // Dropping the old connection first stops a replaced database from still raising changed.
    disconnect(m_databaseFound);
    if (const auto database = m_database.get())
        m_databaseFound = connect(database.get(), &AppDatabase::unreadableFound, this, &AppearanceModel::changed);
}

std::optional<UnreadableDatabase> AppearanceModel::unreadableDatabase() const
{
    const auto database = m_database.get();
    // With no database yet there is nothing unreadable, which databaseFile and databaseProblem
    // show as "".
    return database ? database->unreadable() : std::nullopt;
}

QString AppearanceModel::themeMode() const
{
    switch (m_controller->state().themeMode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    // Both system mode and any value outside the cases read as "system".
    return QStringLiteral("system");
}

bool AppearanceModel::dark() const
{
    switch (m_controller->state().themeMode) {
    case ThemeMode::light:
        return false;
    case ThemeMode::dark:
        return true;
    case ThemeMode::system:
        break;
    }
    return systemPrefersDark();
}

bool AppearanceModel::systemPrefersDark()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255, so a window colour with lightness 30 counts as dark and one
    // with 200 as light.
    return window.lightness() < 128;
}

bool AppearanceModel::loaded() const
{
    return m_controller->onboardingKnown();
}

bool AppearanceModel::onboardingDone() const
{
    return m_controller->onboardingDone();
}

bool AppearanceModel::consentAccepted() const
{
    return m_controller->consentAccepted();
}

namespace {

RootChoice rootChoiceOf(const AppearanceController &controller, bool databaseUnreadable)
{
    return rootChoiceFor(controller.state().onboardingDone, controller.state().consentAccepted, databaseUnreadable);
}

} // namespace

QString AppearanceModel::rootScreen() const
{
    // Only whether an unreadable database was reported matters here, not which file or why.
    return rootScreenName(rootChoiceOf(*m_controller.get(), unreadableDatabase().has_value()).screen);
}

int AppearanceModel::onboardingStartPage() const
{
    return rootChoiceOf(*m_controller.get(), unreadableDatabase().has_value()).onboardingPage;
}

QString AppearanceModel::databaseFile() const
{
    const auto found = unreadableDatabase();
    return found ? QDir::toNativeSeparators(found->file) : QString();
}

QString AppearanceModel::databaseProblem() const
{
    const auto found = unreadableDatabase();
    return found ? found->reason : QString();
}

void AppearanceModel::setThemeMode(const QString &mode)
{
    // Only "light", "dark" and "system" are accepted. Any other string returns without a write.
    ThemeMode value = ThemeMode::system;
    if (mode == QLatin1String("light"))
        value = ThemeMode::light;
    else if (mode == QLatin1String("dark"))
        value = ThemeMode::dark;
    else if (mode != QLatin1String("system"))
        return;
    m_scope.keep(m_controller->setThemeMode(value));
}

void AppearanceModel::finishOnboarding()
{
    m_scope.keep(m_controller->finishOnboarding());
}

void AppearanceModel::showOnboarding()
{
    m_scope.keep(m_controller->showOnboarding());
}

} // namespace varnel
