#pragma once
// What the views show of the appearance settings: the theme mode and whether the window is
// dark, and how far onboarding got. Watches the appearance controller; its operations are the
// controller's, started for QML.

#include "app/scope/app_scope.h"
#include "data/app_database.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class AppearanceController;

class AppearanceModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The run's appearance is App.appearance")
    // "system", "light" or "dark".
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    // The brightness the mode stands for now; "system" follows the desktop's palette.
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    // False until the stored settings are read.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool onboardingDone READ onboardingDone NOTIFY changed)
    Q_PROPERTY(bool consentAccepted READ consentAccepted NOTIFY changed)
    // The screen that fills the window: "blank", "onboarding", "chat" or "database".
    Q_PROPERTY(QString rootScreen READ rootScreen NOTIFY changed)
    // The database file that cannot be used and why ("" while it is fine or not yet opened).
    Q_PROPERTY(QString databaseFile READ databaseFile NOTIFY changed)
    Q_PROPERTY(QString databaseProblem READ databaseProblem NOTIFY changed)
    // The page onboarding opens at when it is the root screen: 0 or 2.
    Q_PROPERTY(int onboardingStartPage READ onboardingStartPage NOTIFY changed)

public:
    explicit AppearanceModel(AppScope &scope, QObject *parent = nullptr);

    [[nodiscard]] QString themeMode() const;
    [[nodiscard]] bool dark() const;
    [[nodiscard]] bool loaded() const;
    [[nodiscard]] bool onboardingDone() const;
    [[nodiscard]] bool consentAccepted() const;
    [[nodiscard]] QString rootScreen() const;
    [[nodiscard]] int onboardingStartPage() const;
    [[nodiscard]] QString databaseFile() const;
    [[nodiscard]] QString databaseProblem() const;

    // Whether the desktop asks for dark windows, judged by its window colour.
    [[nodiscard]] static bool systemPrefersDark();

    Q_INVOKABLE void setThemeMode(const QString &mode);
    Q_INVOKABLE void finishOnboarding();
    Q_INVOKABLE void showOnboarding();

Q_SIGNALS:
    void changed();

private:
    void followDatabase();
    [[nodiscard]] std::optional<UnreadableDatabase> unreadableDatabase() const;

    // Keeps the settings writes: the run waits for them before it ends.
    AppScope &m_scope;
    Watch<AppearanceController> m_controller;
    Watch<AppDatabase> m_database;
    QMetaObject::Connection m_databaseFound;
};

} // namespace varnel
