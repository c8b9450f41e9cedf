/*
 * Drives the onboarding screens. It keeps the page, the consent, the chosen project folder and a
 * finishing flag, and asks onboarding_rules for the buttons, texts and whether the main button is
 * enabled. Nothing starts until the QML component is complete and a scope is set. start() then
 * watches the provider registry, the statuses and the preferences; a registry or status change
 * rebuilds the cards and summary. Finishing runs as a coroutine kept by the scope. It adds the
 * chosen project and records the onboarding as done, then emits finished or shows a failure text.
 */
#include "ui/onboarding/onboarding_model.h"

#include "app/agent_settings_controller.h"
#include "app/appearance_controller.h"
#include "app/preferences_controller.h"
#include "app/provider_statuses_controller.h"
#include "app/workspace_controller.h"
#include "runtime/provider_registry.h"
#include "support/error_text.h"
#include "support/guard.h"
#include "support/spawn.h"
#include "ui/onboarding/onboarding_rules.h"
#include "ui/shell/file_picker.h"

namespace varnel {

OnboardingModel::OnboardingModel(QObject *parent)
    : QObject(parent)
{ }

OnboardingModel::~OnboardingModel() = default;

void OnboardingModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    // start() itself waits for componentComplete, so the order in which QML sets scope and
    // completes does not matter.
    start();
}

void OnboardingModel::setInitialPage(int page)
{
    page = onboardingPage(page);
    if (page == m_initialPage)
        return;
    m_initialPage = page;
    Q_EMIT initialPageChanged();
    // Made from C++ the model has no component to wait for: the page follows until it starts.
    if (!m_started)
        setPage(page);
}

void OnboardingModel::classBegin()
{
    // Between classBegin and componentComplete, start() does nothing while QML still assigns
    // properties.
    m_complete = false;
}

void OnboardingModel::componentComplete()
{
    m_complete = true;
    start();
}

void OnboardingModel::start()
{
    if (!m_complete || !m_scope)
        return;
    // The initial page applies only on the first start. A later scope change keeps the page the
    // user reached.
    if (!m_started)
        setPage(m_initialPage);
    m_started = true;
    m_registry = m_scope->watch(providerRegistryProvider, [this] { updateAgents(); });
    m_statuses = m_scope->watch(providerStatusesProvider, [this] { updateAgents(); });
    m_preferences = m_scope->watch(preferencesProvider, [this] { Q_EMIT permissionChanged(); });
    // The cards are also built here from the values at hand.
    updateAgents();
    Q_EMIT permissionChanged();
}

bool OnboardingModel::showsSkip() const
{
    return onboardingFrame(m_page).skip;
}

bool OnboardingModel::showsBack() const
{
    return onboardingFrame(m_page).back;
}

QString OnboardingModel::mainText() const
{
    return onboardingFrame(m_page).mainText;
}

bool OnboardingModel::mainEnabled() const
{
    return onboardingMainEnabled(m_page, m_finishing, m_consentGiven);
}

bool OnboardingModel::refreshing() const
{
    // With no statuses yet, nothing counts as refreshing.
    const auto statuses = m_statuses.get();
    return statuses && statuses->isRefreshing();
}

QString OnboardingModel::permissionChoice() const
{
    const auto preferences = m_preferences.get();
    // Until preferences are available, the texts describe PermissionMode::ask.
    return varnel::permissionChoice(preferences ? preferences->state().permissionMode : PermissionMode::ask);
}

QString OnboardingModel::permissionMeaning() const
{
    const auto preferences = m_preferences.get();
    return varnel::permissionMeaning(preferences ? preferences->state().permissionMode : PermissionMode::ask);
}

QString OnboardingModel::consentLinks() const
{
    return consentLinksLine(productAddresses());
}

QString OnboardingModel::consentStatement() const
{
    return varnel::consentStatement();
}

void OnboardingModel::setPage(int page)
{
    page = onboardingPage(page);
    // The comparison is made after onboardingPage, so a page that maps to the current one emits
    // nothing. mainEnabled depends on the page, hence both signals.
    if (page == m_page)
        return;
    m_page = page;
    Q_EMIT pageChanged();
    Q_EMIT mainEnabledChanged();
}

void OnboardingModel::setFinishing(bool finishing)
{
    if (finishing == m_finishing)
        return;
    m_finishing = finishing;
    Q_EMIT finishingChanged();
    Q_EMIT mainEnabledChanged();
}

void OnboardingModel::setFailureText(const QString &text)
{
    if (text == m_failureText)
        return;
    m_failureText = text;
    Q_EMIT failureTextChanged();
}

void OnboardingModel::updateAgents()
{
    const auto registry = m_registry.get();
    const auto statuses = m_statuses.get();
    // Until both have a value, the cards and summary keep what they had.
    if (!registry || !statuses)
        return;
    m_cards.update(onboardingCards(*registry, statuses->state()));
    m_summary = onboardingSummary(*registry, statuses->state());
    Q_EMIT agentsChanged();
}

void OnboardingModel::next()
{
    // When onboardingNext reports finish, finish() runs instead of a page change.
    const OnboardingStep step = onboardingNext(m_page);
    if (step.finish)
        finish();
    else
        setPage(step.page);
}

void OnboardingModel::back()
{
    setPage(onboardingBack(m_page));
}

void OnboardingModel::skip()
{
    // Skip only moves to the last page; it never finishes.
    setPage(onboardingLastPage);
}

void OnboardingModel::pickFolder()
{
    if (m_scope)
        spawn(pickFolderTask());
}

QCoro::Task<> OnboardingModel::pickFolderTask()
{
    // The dialog can outlast the model, so the guard is checked after the await.
    const Guard guard(this);
    const auto picker = m_scope->read(filePickerProvider);
    const std::optional<QString> folder = co_await picker->pickFolder(tr("Pick your first project"), tr("Choose"));
    // A cancelled dialog or an empty path keeps the earlier choice.
    if (!guard || !folder || folder->isEmpty())
        co_return;
    m_chosenFolder = *folder;
    Q_EMIT chosenFolderChanged();
}

void OnboardingModel::setConsent(bool given)
{
    if (given == m_consentGiven)
        return;
    m_consentGiven = given;
    Q_EMIT consentGivenChanged();
    Q_EMIT mainEnabledChanged();
}

void OnboardingModel::toggleConsent()
{
    setConsent(!m_consentGiven);
}

void OnboardingModel::checkAgain()
{
    const auto statuses = m_statuses.get();
    // A check already running is not started a second time.
    if (statuses && !statuses->isRefreshing())
        keepIn(m_scope, statuses->refresh(true));
}

void OnboardingModel::choosePermission(const QString &choice)
{
    // An unknown choice string gives no mode and changes nothing.
    const std::optional<PermissionMode> mode = permissionModeFromChoice(choice);
    const auto preferences = m_preferences.get();
    if (mode && preferences)
        keepIn(m_scope, preferences->setPermissionMode(*mode));
}

void OnboardingModel::finish()
{
    if (!m_scope || !onboardingCanFinish(m_finishing, m_consentGiven))
        return;
    // Set before anything is awaited, so a second press in the meantime finds it.
    setFinishing(true);
    // A failure text from an earlier try is cleared for this one.
    setFailureText({});
    // It stores the project and the finished onboarding: the run waits for that before it ends.
    m_scope->keep(finishTask());
}

QCoro::Task<> OnboardingModel::finishTask()
{
    const Guard guard(this);
    // The model and the scope are checked after the awaits, since either can go away while the
    // task is suspended. The folder is copied, so a later pick does not change what this try adds.
    const QPointer scope(m_scope);
    const std::optional<QString> folder = m_chosenFolder;
    // step records the stage under way, so the failure text names the project when adding it
    // threw, and storing after that.
    OnboardingFailure step = OnboardingFailure::addProject;
    bool failed = false;
    QString error;
    try {
        if (folder)
            co_await scope->read(workspaceControllerProvider)->addProject(*folder);
        step = OnboardingFailure::storeOnboarding;
        // The onboarding is recorded as done only if the model and scope outlived the project
        // step.
        if (guard && scope)
            co_await scope->read(appearanceProvider)->finishOnboarding();
    } catch (...) {
        failed = true;
        // An exception from either stage ends here as text, so the task itself does not throw.
        error = errorText(std::current_exception());
    }
    // If the model or scope went away, nothing is emitted or shown.
    if (!guard || !scope)
        co_return;
    if (!failed) {
        Q_EMIT finished();
        co_return;
    }
    // The screen stays: the failure is shown and the button can be pressed again. A project
    // added before the failure is found again by its folder on the next try.
    setFailureText(onboardingFailureText(step, error));
    // This also emits mainEnabledChanged, so the button's state is read again.
    setFinishing(false);
}

} // namespace varnel
