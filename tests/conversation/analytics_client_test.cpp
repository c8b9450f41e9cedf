#include "conversation/analytics_client.h"

#include "harness/async_helpers.h"
#include "harness/debug_capture.h"
#include "harness/loopback_server.h"
#include "harness/qt_printers.h"

#include <QElapsedTimer>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::CannedResponse;
using testing_support::LoopbackServer;
using testing_support::runTask;
using testing_support::TestCertificate;
using testing_support::TrustingClient;

namespace {

const QString analyticsKey = QStringLiteral("phc_") + QString(44, QLatin1Char('k'));

TEST(AnalyticsOsName, NamesTheSystemFromItsKernel)
{
    const std::pair<const char *, const char *> cases[]
        = {{"winnt", "windows"}, {"darwin", "macos"}, {"linux", "linux"}, {"freebsd", "freebsd"}};
    for (const auto &[kernel, expected] : cases)
        EXPECT_EQ(analyticsOsName(QString::fromUtf8(kernel)), QString::fromUtf8(expected)) << kernel;
}

class AnalyticsCapture : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        ASSERT_FALSE(TestCertificate::shared().certificate.isNull()) << "openssl failed";
        m_server.route("/capture/", CannedResponse {.body = R"({"status":1})"});
    }

    AnalyticsClient client(std::chrono::milliseconds timeout = 6s, QString key = analyticsKey) const
    {
        return AnalyticsClient(
            std::move(key), m_server.url(QString()).toString(),
            [] { return new TrustingClient(TestCertificate::shared().certificate); }, timeout);
    }

    LoopbackServer m_server;
};

TEST_F(AnalyticsCapture, PostsTheEventAsJsonWithItsMembersInOrder)
{
    struct Case {
        const char *event;
        nlohmann::ordered_json extra;
        QByteArray properties;
    };
    const QByteArray os = analyticsOsName().toUtf8();
    const Case cases[] = {
        {"app_opened", nlohmann::ordered_json::object(), R"({"$os":")" + os + R"(","app":"varnel_desktop"})"},
        {"screen_shown", {{"screen", "settings"}, {"count", 2}},
            R"({"$os":")" + os + R"(","app":"varnel_desktop","screen":"settings","count":2})"},
    };
    for (const Case &c : cases) {
        runTask(client().capture(QStringLiteral("install-1"), QString::fromUtf8(c.event), c.extra));
        ASSERT_FALSE(m_server.received().isEmpty()) << c.event;
        const auto &request = m_server.received().last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/capture/");
        EXPECT_EQ(request.headers.value("content-type"), "application/json; charset=utf-8");
        EXPECT_EQ(request.body,
            R"({"api_key":")" + analyticsKey.toUtf8() + R"(","event":")" + c.event
                + R"(","distinct_id":"install-1","properties":)" + c.properties + "}");
    }
    EXPECT_EQ(m_server.received().size(), 2);
}

TEST_F(AnalyticsCapture, SendsNothingWithoutIdKeyOrAddress)
{
    const struct {
        const char *name;
        AnalyticsClient client;
        QString id;
    } cases[] = {
        {"no id", client(), QString()},
        {"no key", client(6s, QString()), QStringLiteral("install-1")},
        {"no address", AnalyticsClient(analyticsKey, QString()), QStringLiteral("install-1")},
        // Tests are built without the settings of a real service, so nothing may leave the machine.
        {"this build", AnalyticsClient::fromBuild(), QStringLiteral("install-1")},
    };
    for (const auto &c : cases)
        runTask(c.client.capture(c.id, QStringLiteral("app_opened")), 1s);
    EXPECT_EQ(m_server.connections(), 0);
    EXPECT_TRUE(AnalyticsClient::fromBuild().apiKey().isEmpty());
}

TEST_F(AnalyticsCapture, IgnoresWhatTheServiceAnswersAndUnreachableServices)
{
    // Quietly: a refused capture is no news, not even for the debug output.
    for (const int status : {404, 500, 204}) {
        m_server.route("/capture/", CannedResponse {.status = status, .body = "gone"});
        const testing_support::DebugCapture debug;
        EXPECT_NO_THROW(runTask(client().capture(QStringLiteral("install-1"), QStringLiteral("app_opened"))));
        // The reply and its client are let go after the capture: what their going prints, too.
        ASSERT_TRUE(testing_support::letDeferredDeletesRun());
        EXPECT_EQ(debug.messages(), QStringList {}) << status;
    }
    EXPECT_EQ(m_server.requests().size(), 3);

    const QUrl closed = m_server.url(QString());
    m_server.close();
    const AnalyticsClient unreachable(analyticsKey, closed.toString());
    EXPECT_NO_THROW(runTask(unreachable.capture(QStringLiteral("install-1"), QStringLiteral("app_opened"))));
}

TEST_F(AnalyticsCapture, GivesUpWithinItsLimitAndCutsTheConnection)
{
    struct Case {
        const char *name;
        CannedResponse response;
        std::chrono::milliseconds atLeast;
    };
    // Each step, the connection's TLS handshake too, has the whole limit: it must leave room for a
    // handshake on a loaded machine under sanitizers, or the request never reaches the server.
    const std::chrono::milliseconds limit = 1500ms;
    const Case cases[] = {
        {"never answers", CannedResponse {.stallBeforeAnswer = true}, limit},
        // Content-Length promises more than comes: reading to the end has its own limit.
        {"stops halfway", CannedResponse {.body = "{", .contentLength = 50, .stallAfterBody = true}, limit},
        {"answers and keeps the connection", CannedResponse {.body = "{}", .stallAfterBody = true}, 0ms},
    };
    for (const Case &c : cases) {
        m_server.route("/capture/", c.response);
        QElapsedTimer elapsed;
        elapsed.start();
        runTask(client(limit).capture(QStringLiteral("install-1"), QStringLiteral("app_opened")), 4 * limit);
        // Qt's coarse timers may fire up to 5% early.
        EXPECT_GE(elapsed.elapsed(), c.atLeast.count() * 9 / 10) << c.name;
        // The stalled step's limit and the quick steps before it, well short of the default 6 s.
        EXPECT_LT(elapsed.elapsed(), 3 * limit.count()) << c.name;
        EXPECT_TRUE(testing_support::spinUntil([&] { return m_server.openConnections() == 0; }, 2s)) << c.name;
    }
    EXPECT_EQ(m_server.received().size(), 3);
}

TEST(AnalyticsClient, WaitsSixSecondsPerStepByDefault)
{
    EXPECT_EQ(AnalyticsClient(analyticsKey, QStringLiteral("https://127.0.0.1:1")).timeout(), 6s);
}

} // namespace
