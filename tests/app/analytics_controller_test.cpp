/*
 * Tests the analytics controller against a local TLS server that answers every capture with an
 * empty JSON object, and checks which events reach it and with which distinct id. SetUp overrides
 * analyticsClientProvider in a fresh TestScope, so each client the controller builds posts to that
 * server through a client that trusts the test certificate and gives up after 400 ms. started()
 * waits until the controller has read its stored settings, and events() decodes the request bodies
 * the server has received so far. The tests cover the first run, later runs, switching off and on,
 * a switch during the settings read, an unreadable settings table and a service that never
 * answers.
 */
#include "app/analytics_controller.h"

#include "app/state_test_helpers.h"
#include "conversation/analytics_client.h"
#include "data/db_error.h"
#include "harness/async_helpers.h"
#include "harness/loopback_server.h"
#include "harness/qt_printers.h"

#include <QElapsedTimer>
#include <QSslSocket>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::CannedResponse;
using testing_support::LoopbackServer;
using testing_support::runTask;
using testing_support::spawnedTasksEnd;
using testing_support::spinUntil;
using testing_support::TestCertificate;
using testing_support::TrustingClient;

namespace {

// Accepts the text only if it parses, is a random (version 4) UUID and prints back to exactly the
// same text without braces, so braced or upper-case forms fail even when they parse.
bool isVersion4Uuid(const QString &text)
{
    const QUuid uuid = QUuid::fromString(text);
    return !uuid.isNull() && uuid.version() == QUuid::Random && uuid.toString(QUuid::WithoutBraces) == text;
}

class AnalyticsControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every test talks TLS to the loopback server, so without a backend the whole test is
        // skipped rather than failed.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        ASSERT_FALSE(TestCertificate::shared().certificate.isNull()) << "openssl failed";
        // Tests may route the same path again to change the answer, as the stalling test does.
        m_server.route("/capture/", CannedResponse {.body = "{}"});
        // The server's root URL is captured by value below, so each client built later points at
        // this server.
        const QString base = m_server.url(QString()).toString();
        // The 400 ms limit passed here is what lets the stalling test see both captures give up
        // within its 3 s wait.
        m_t.scope().override(analyticsClientProvider, [base](const Ref &) {
            return std::make_shared<AnalyticsClient>(
                QStringLiteral("phc_") + QString(44, QLatin1Char('k')), base,
                [] { return new TrustingClient(TestCertificate::shared().certificate); }, 400ms);
        });
    }

    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions that
    // return void; a load that never finishes still fails the test.
    std::shared_ptr<AnalyticsController> started()
    {
        auto controller = m_t.scope().read(analyticsProvider);
        EXPECT_TRUE(spinUntil([&] { return controller->initialized(); })) << "the stored settings were not read";
        return controller;
    }

    // The events the server has received, as (event, distinct id).
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> events() const
    {
        std::vector<std::pair<std::string, std::string>> result;
        for (const auto &request : m_server.received()) {
            // at() throws when the event or distinct_id key is missing, so a malformed capture
            // body fails the test instead of adding an empty pair.
            const auto body = nlohmann::ordered_json::parse(request.body.toStdString());
            result.emplace_back(body.at("event").get<std::string>(), body.at("distinct_id").get<std::string>());
        }
        return result;
    }

    // Declared before m_t, so the scope and its controllers are destroyed before the server they
    // talk to.
    LoopbackServer m_server;
    state_testing::TestScope m_t;
};

using Events = std::vector<std::pair<std::string, std::string>>;

TEST_F(AnalyticsControllerTest, FirstRunStoresANewIdAndSendsAppOpenedOnce)
{
    auto controller = m_t.scope().read(analyticsProvider);
    // Analytics counts as on from the start, before any stored choice has been read.
    EXPECT_TRUE(controller->state()) << "on before the settings are read";
    // Waits for exactly one request: the app_opened capture sent once the generated id is stored.
    ASSERT_TRUE(spinUntil([&] { return m_server.received().size() == 1; }));

    const std::optional<QString> stored = m_t.stored("analytics_distinct_id");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(isVersion4Uuid(*stored)) << stored->toStdString();
    EXPECT_EQ(controller->distinctId(), stored);
    EXPECT_EQ(events(), (Events {{"app_opened", stored->toStdString()}}));

    // Switching off and on again is no new start: app_opened went out once in this run.
    runTask(controller->setEnabled(false));
    // Re-enabling in the same run sends nothing by itself, so the second request must be the
    // tracked event.
    runTask(controller->setEnabled(true));
    controller->track(QStringLiteral("settings_opened"));
    ASSERT_TRUE(spinUntil([&] { return m_server.received().size() == 2; }));
    // Every capture started has been answered (each one is a task of its own until then).
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(events(), (Events {{"app_opened", stored->toStdString()}, {"settings_opened", stored->toStdString()}}));
}

TEST_F(AnalyticsControllerTest, ALaterRunReusesTheStoredIdAndAnEmptyOneIsReplaced)
{
    // A stored id is used as it is; the test only checks it is sent and left unchanged, not that
    // it is a random UUID.
    m_t.store("analytics_distinct_id", "5b4c1a3e-0000-4000-8000-000000000001");
    auto controller = started();
    ASSERT_TRUE(spinUntil([&] { return m_server.received().size() == 1; }));
    EXPECT_EQ(events(), (Events {{"app_opened", "5b4c1a3e-0000-4000-8000-000000000001"}}));
    EXPECT_EQ(m_t.stored("analytics_distinct_id"), QStringLiteral("5b4c1a3e-0000-4000-8000-000000000001"));

    // A second, independent scope with its own settings but the same server, so the server's
    // received list keeps growing across both.
    state_testing::TestScope empty;
    empty.store("analytics_distinct_id", "");
    // This client is built without the 400 ms argument; the test only needs its single capture to
    // be answered.
    empty.scope().override(analyticsClientProvider, [base = m_server.url(QString()).toString()](const Ref &) {
        return std::make_shared<AnalyticsClient>(
            QStringLiteral("phc_key"), base, [] { return new TrustingClient(TestCertificate::shared().certificate); });
    });
    auto second = empty.scope().read(analyticsProvider);
    // Two requests in total: the first scope's app_opened plus the second scope's.
    ASSERT_TRUE(spinUntil([&] { return m_server.received().size() == 2; }));
    const std::optional<QString> replaced = empty.stored("analytics_distinct_id");
    ASSERT_TRUE(replaced);
    EXPECT_TRUE(isVersion4Uuid(*replaced)) << replaced->toStdString();
    // back() is the second scope's capture, which must carry the newly generated id, not the empty
    // stored one.
    EXPECT_EQ(events().back(), std::make_pair(std::string("app_opened"), replaced->toStdString()));
}

TEST_F(AnalyticsControllerTest, SwitchedOffSendsNothingAndSwitchingOnSendsNoAppOpened)
{
    // With the stored choice off, no app_opened is sent at start and track does nothing.
    m_t.store("analytics_enabled", "false");
    auto controller = started();
    EXPECT_FALSE(controller->state());
    controller->track(QStringLiteral("settings_opened"));
    // A capture, had one started, would have reached the server before its task ended.
    ASSERT_TRUE(spawnedTasksEnd());
    // Counts connections rather than requests, so even a capture that never finished sending would
    // be caught.
    EXPECT_EQ(m_server.connections(), 0);

    runTask(controller->setEnabled(true));
    // Switching on writes the choice back as the text "true".
    EXPECT_EQ(m_t.stored("analytics_enabled"), QStringLiteral("true"));
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(m_server.connections(), 0) << "switching on later sends no app_opened";
    controller->track(QStringLiteral("settings_opened"));
    ASSERT_TRUE(spinUntil([&] { return m_server.received().size() == 1; }));
    EXPECT_EQ(events().front().first, "settings_opened");
}

TEST_F(AnalyticsControllerTest, SwitchingOffBeforeTheSettingsAreReadIsKept)
{
    // Read without waiting for initialization, so the settings load is still pending when the
    // switch comes.
    auto controller = m_t.scope().read(analyticsProvider);
    // The read of the stored choice is on its way when the user switches analytics off.
    QCoreApplication::processEvents();
    runTask(controller->setEnabled(false));
    ASSERT_TRUE(spinUntil([&] { return controller->initialized(); }));
    ASSERT_TRUE(spawnedTasksEnd());
    // The stored "on" default, arriving after the switch, must not undo it, and no app_opened may
    // go out.
    EXPECT_FALSE(controller->state());
    EXPECT_EQ(m_t.stored("analytics_enabled"), QStringLiteral("false"));
    EXPECT_EQ(m_server.connections(), 0);
}

TEST_F(AnalyticsControllerTest, UnreadableSettingsLeaveAnalyticsOnWithoutAnIdAndSendNothing)
{
    // Renaming the settings table makes every settings read and write fail until it is renamed
    // back at the end of the test.
    m_t.exec("ALTER TABLE settings RENAME TO settings_away");
    auto controller = started();
    EXPECT_TRUE(controller->state());
    // Without a readable id the controller has no distinct id, so track below sends nothing even
    // though analytics is on.
    EXPECT_FALSE(controller->distinctId());
    controller->track(QStringLiteral("settings_opened"));
    ASSERT_TRUE(spawnedTasksEnd());
    EXPECT_EQ(m_server.connections(), 0);
    // The failing settings write surfaces as a DbError from setEnabled, yet the in-memory state
    // has already changed.
    EXPECT_THROW(runTask(controller->setEnabled(false)), DbError);
    EXPECT_FALSE(controller->state()) << "the state changes before the write";
    m_t.exec("ALTER TABLE settings_away RENAME TO settings");
}

TEST_F(AnalyticsControllerTest, AServiceThatNeverAnswersDelaysNothing)
{
    // Re-routing replaces the canned "{}" answer with a connection that never replies.
    m_server.route("/capture/", CannedResponse {.stallBeforeAnswer = true});
    auto controller = started();
    ASSERT_TRUE(spinUntil([&] { return m_server.received().size() == 1; }));
    QElapsedTimer elapsed;
    elapsed.start();
    controller->track(QStringLiteral("settings_opened"));
    runTask(controller->setEnabled(false));
    // track and setEnabled must return within 200 ms even though earlier captures hang, because
    // each capture runs as a task of its own.
    EXPECT_LT(elapsed.elapsed(), 200);
    // Both captures give up after the client's limit and close their connections.
    EXPECT_TRUE(spinUntil([&] { return m_server.received().size() == 2 && m_server.openConnections() == 0; }, 3s));
}

} // namespace
