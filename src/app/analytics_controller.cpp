/*
 * Builds the analytics client and controller providers and runs the controller's one-time
 * start-up. After the current work, start-up reads the stored on/off choice and the installation's
 * id, making and storing a new id when none is stored. It then applies the state and sends the
 * start event. track starts a send only when analytics are on, start-up has finished and an id
 * exists. setEnabled records its value in m_unread, so a start-up that is still reading keeps the
 * user's choice over the stored one.
 */
#include "app/analytics_controller.h"

#include "app/data_providers.h"
#include "conversation/analytics_client.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "support/guard.h"
#include "support/next_turn.h"
#include "support/random_id.h"

namespace varnel {

const Provider<AnalyticsClient> analyticsClientProvider {"analyticsClientProvider", [](const Ref &) {
                                                             return std::make_shared<AnalyticsClient>(
                                                                 AnalyticsClient::fromBuild());
                                                         }};

const Provider<AnalyticsController> analyticsProvider {"analyticsProvider", [](const Ref &ref) {
                                                           return std::make_shared<AnalyticsController>(ref,
                                                               ref.read(settingsRepositoryProvider),
                                                               ref.read(analyticsClientProvider));
                                                       }};

namespace {

// Holds the client for as long as its capture runs.
QCoro::Task<> sendEvent(std::shared_ptr<AnalyticsClient> client, QString distinctId, QString event)
{
    co_await client->capture(std::move(distinctId), std::move(event));
}

} // namespace

AnalyticsController::AnalyticsController(
    Ref ref, std::shared_ptr<SettingsRepository> settings, std::shared_ptr<AnalyticsClient> client)
    : StateHolder<bool>(true)
    , m_ref(std::move(ref))
    , m_settings(std::move(settings))
    , m_client(std::move(client))
{
    // The ref tracks this task, and it runs only after the current work, so construction never
    // waits on the settings.
    m_ref.track(afterCurrentWork(Guard(this), [this] { return _init(); }));
}

QCoro::Task<> AnalyticsController::_init()
{
    const Guard guard(this);
    // Starts at the default, so a failing first read leaves analytics at the default value.
    bool enabled = settings_keys::defaultAnalyticsEnabled;
    std::optional<QString> id;
    try {
        enabled = co_await m_settings->getBool(
            QString::fromUtf16(settings_keys::analyticsEnabled), settings_keys::defaultAnalyticsEnabled);
        if (!guard)
            co_return;
        const std::optional<QString> stored
            = co_await m_settings->getString(QString::fromUtf16(settings_keys::analyticsDistinctId));
        if (!guard)
            co_return;
        // An empty stored id counts as none, so a new id is made and stored in its place.
        if (stored && !stored->isEmpty()) {
            id = stored;
        } else {
            id = newRandomId();
            try {
                co_await m_settings->setString(QString::fromUtf16(settings_keys::analyticsDistinctId), *id);
            } catch (...) {
                // The new id still serves this run.
            }
        }
    } catch (...) {
        // What was read stands; without an id nothing is sent this run.
    }
    if (!guard)
        co_return;
    m_distinctId = id;
    m_initialized = true;
    // adopt lets a setEnabled call made while these reads were waiting win over the value read
    // here.
    setState(m_unread.adopt(enabled));
    // The start event is sent at most once per controller, and only if analytics are on once
    // start-up is done.
    if (state() && !m_openedSent) {
        m_openedSent = true;
        track(appOpened);
    }
}

void AnalyticsController::track(const QString &event)
{
    // Events tracked before start-up ends, or after a failure left no id, are dropped, not queued.
    if (!state() || !m_initialized || !m_distinctId || m_distinctId->isEmpty())
        return;
    // Kept, so a send under way when the window closes is given its time rather than dropped.
    m_ref.track(sendEvent(m_client, *m_distinctId, event));
}

QCoro::Task<> AnalyticsController::setEnabled(bool value)
{
    // This is recorded before the write so that a start-up still reading adopts this value. The
    // state changes even if the write then throws.
    m_unread.remember([value](bool) { return value; });
    setState(value);
    co_await m_settings->setBool(QString::fromUtf16(settings_keys::analyticsEnabled), value);
}

} // namespace varnel
