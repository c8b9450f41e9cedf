#pragma once
// The onboarding guide's state and actions: the page shown, the folder picked, the consent, and
// finishing, which adds the folder as a project and stores the onboarding as done with consent.
//   OnboardingModel { scope: App.scope; initialPage: 2 }
// The page starts at initialPage when the component is complete. A failure while finishing is
// shown (failureText) and the main button can be pressed again; finished() follows success.

#include "app/scope/app_scope.h"
#include "ui/onboarding/onboarding_card_list.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace varnel {

class PreferencesController;
class ProviderRegistry;
class ProviderStatusesController;

class OnboardingModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    // Read once, when the component is complete; later writes change nothing.
    Q_PROPERTY(int initialPage READ initialPage WRITE setInitialPage NOTIFY initialPageChanged)
    Q_PROPERTY(int page READ page NOTIFY pageChanged)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY pageChanged)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY pageChanged)
    Q_PROPERTY(QString mainText READ mainText NOTIFY pageChanged)
    Q_PROPERTY(bool mainEnabled READ mainEnabled NOTIFY mainEnabledChanged)
    Q_PROPERTY(QString chosenFolder READ chosenFolder NOTIFY chosenFolderChanged)
    Q_PROPERTY(bool consentGiven READ consentGiven NOTIFY consentGivenChanged)
    Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)
    // Why the last try to finish failed; "" when it did not.
    Q_PROPERTY(QString failureText READ failureText NOTIFY failureTextChanged)
    Q_PROPERTY(varnel::OnboardingCardList *cards READ cards CONSTANT)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY agentsChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY agentsChanged)
    // "ask", "autoEdit" or "fullAuto", from the stored permission mode.
    Q_PROPERTY(QString permissionChoice READ permissionChoice NOTIFY permissionChanged)
    Q_PROPERTY(QString permissionMeaning READ permissionMeaning NOTIFY permissionChanged)
    Q_PROPERTY(QString consentLinks READ consentLinks CONSTANT)
    Q_PROPERTY(QString consentStatement READ consentStatement CONSTANT)

public:
    explicit OnboardingModel(QObject *parent = nullptr);
    ~OnboardingModel() override;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] int initialPage() const { return m_initialPage; }
    void setInitialPage(int page);
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] bool showsSkip() const;
    [[nodiscard]] bool showsBack() const;
    [[nodiscard]] QString mainText() const;
    [[nodiscard]] bool mainEnabled() const;
    [[nodiscard]] QString chosenFolder() const { return m_chosenFolder.value_or(QString()); }
    [[nodiscard]] bool consentGiven() const { return m_consentGiven; }
    [[nodiscard]] bool finishing() const { return m_finishing; }
    [[nodiscard]] QString failureText() const { return m_failureText; }
    [[nodiscard]] OnboardingCardList *cards() { return &m_cards; }
    [[nodiscard]] bool refreshing() const;
    [[nodiscard]] QString summary() const { return m_summary; }
    [[nodiscard]] QString permissionChoice() const;
    [[nodiscard]] QString permissionMeaning() const;
    [[nodiscard]] QString consentLinks() const;
    [[nodiscard]] QString consentStatement() const;

    // The main button and the Right key: the next page, or finishing on the last page.
    Q_INVOKABLE void next();
    // "Back" and the Left key.
    Q_INVOKABLE void back();
    // "Skip": straight to the last page.
    Q_INVOKABLE void skip();
    // The folder box: the system folder picker; a cancelled picker keeps the earlier choice.
    Q_INVOKABLE void pickFolder();
    Q_INVOKABLE void setConsent(bool given);
    // A tap on the consent box outside its checkbox.
    Q_INVOKABLE void toggleConsent();
    // "Check again": every agent is checked again, as the user asked for it.
    Q_INVOKABLE void checkAgain();
    // A choice of "ask", "autoEdit" or "fullAuto", stored at once.
    Q_INVOKABLE void choosePermission(const QString &choice);
    // Adds the chosen folder as a project and stores the onboarding as done with consent;
    // nothing while finishing or without consent.
    Q_INVOKABLE void finish();

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void scopeChanged();
    void initialPageChanged();
    void pageChanged();
    void mainEnabledChanged();
    void chosenFolderChanged();
    void consentGivenChanged();
    void finishingChanged();
    void failureTextChanged();
    void agentsChanged();
    void permissionChanged();
    // The onboarding is stored as done with consent.
    void finished();

private:
    void start();
    void setPage(int page);
    void setFinishing(bool finishing);
    void setFailureText(const QString &text);
    void updateAgents();
    QCoro::Task<> pickFolderTask();
    QCoro::Task<> finishTask();

    QPointer<AppScope> m_scope;
    bool m_complete = true;
    bool m_started = false;
    int m_initialPage = 0;
    int m_page = 0;
    std::optional<QString> m_chosenFolder;
    bool m_consentGiven = false;
    bool m_finishing = false;
    QString m_failureText;
    Watch<ProviderRegistry> m_registry;
    Watch<ProviderStatusesController> m_statuses;
    Watch<PreferencesController> m_preferences;
    OnboardingCardList m_cards;
    QString m_summary;
};

} // namespace varnel
