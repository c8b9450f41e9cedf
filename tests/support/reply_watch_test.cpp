// Releasing a reply: quietly whatever state it is in, and its connection cut.

#include "support/reply_watch.h"

#include "harness/async_helpers.h"
#include "harness/debug_capture.h"
#include "harness/loopback_server.h"
#include "harness/qt_printers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::CannedResponse;
using testing_support::DebugCapture;
using testing_support::LoopbackServer;
using testing_support::spinUntil;
using testing_support::TestCertificate;
using testing_support::TrustingClient;

namespace {

class ReleasingAReply : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        ASSERT_FALSE(TestCertificate::shared().certificate.isNull()) << "openssl failed";
    }

    LoopbackServer m_server;
    TrustingClient m_client {TestCertificate::shared().certificate};
};

TEST_F(ReleasingAReply, ThatHasJustFailedPrintsNothing)
{
    // Between a failure and the end that follows it the reply has failed but not finished: the
    // moment a request that stops at a refused answer may let go of it.
    m_server.route("/x", {.status = 404, .body = "gone"});
    const DebugCapture debug;
    QNetworkReply *reply = m_client.get(QNetworkRequest(m_server.url("/x")));
    const QPointer<QNetworkReply> watched(reply);
    bool released = false;
    QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [&released, reply] {
        if (!std::exchange(released, true))
            ReplyDeleter {}(reply);
    });
    ASSERT_TRUE(spinUntil([&] { return released; }, 5s));
    // Gone, and whatever its end had queued delivered.
    ASSERT_TRUE(spinUntil([&] { return watched.isNull(); }, 5s));
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_EQ(debug.messages(), QStringList {});
}

TEST_F(ReleasingAReply, ThatIsStillRunningWithItsClientCutsTheConnection)
{
    m_server.route("/x", {.body = "part", .contentLength = 5000, .stallAfterBody = true});
    auto *client = new TrustingClient(TestCertificate::shared().certificate);
    QNetworkReply *reply = client->get(QNetworkRequest(m_server.url("/x")));
    ASSERT_TRUE(spinUntil([&] { return reply->bytesAvailable() > 0; }, 5s));
    ASSERT_EQ(m_server.openConnections(), 1);
    ReplyDeleter {}(reply);
    LaterDeleter {}(client);
    // Outside a running event loop the deferred deletions are ours to start.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(spinUntil([&] { return m_server.openConnections() == 0; }, 2s));
}

} // namespace
