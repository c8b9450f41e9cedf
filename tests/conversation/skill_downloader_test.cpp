/*
 * Tests two things: how rawFileUrl rewrites or refuses an address, and how SkillDownloader fetches
 * one file over TLS from a loopback server. The fixture makes downloaders whose client factory
 * counts each client it builds and trusts the shared test certificate. outcome runs a download to
 * its end and turns a SkillDownloadException into "error: " plus the message, so every case
 * compares a single string. The routed server responses cover status codes, the size limit,
 * compressed bodies, stalls, per-step and whole-download time limits, cut-off bodies, redirects,
 * failed connections and failed handshakes, and the client being released.
 */
#include "conversation/skill_downloader.h"

#include "harness/async_helpers.h"
#include "harness/debug_capture.h"
#include "harness/loopback_server.h"
#include "harness/qt_printers.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace varnel;
using testing_support::CannedResponse;
using testing_support::LoopbackServer;
using testing_support::runTask;
using testing_support::TestCertificate;
using testing_support::TrustingClient;

namespace {

// Matches a text that begins with the prefix.
MATCHER_P(StartsWith, prefix, "")
{
    // prefix is a C string, converted from UTF-8 before the comparison.
    return arg.startsWith(QString::fromUtf8(prefix));
}

} // namespace

namespace {

struct RawUrlCase {
    const char *text;
    // A null expectation means rawFileUrl must return no URL at all.
    const char *expected; // nullptr: not acceptable
};

class RawFileUrl : public testing::TestWithParam<RawUrlCase>
{ };

TEST_P(RawFileUrl, RewritesFilePagesAndRefusesTheRest)
{
    const RawUrlCase &c = GetParam();
    const std::optional<QUrl> url = rawFileUrl(QString::fromUtf8(c.text));
    if (!c.expected) {
        EXPECT_FALSE(url) << url->toString().toStdString();
        return;
    }
    ASSERT_TRUE(url);
    // Compared in fully encoded form, so an escaped space such as %20 has to survive the rewrite.
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.expected));
}

// A github.com blob page becomes the matching raw file address. Surrounding spaces are trimmed,
// the query and fragment are dropped, and the host is matched without regard to case. Other https
// paths and hosts come back unchanged, query included. Plain http, a missing host, a bare file
// name, empty text, ftp and a host containing a space are all refused.
INSTANTIATE_TEST_SUITE_P(Addresses, RawFileUrl,
    testing::Values(RawUrlCase {"https://github.com/owner/repo/blob/main/review.md",
                        "https://raw.githubusercontent.com/owner/repo/main/review.md"},
        RawUrlCase {"  https://github.com/o/r/blob/dev/skills/sub/x.md?plain=1#L3 ",
            "https://raw.githubusercontent.com/o/r/dev/skills/sub/x.md"},
        RawUrlCase {"https://GitHub.com/o/r/blob/main/my%20skill.md",
            "https://raw.githubusercontent.com/o/r/main/my%20skill.md"},
        RawUrlCase {"https://github.com/o/r/raw/main/x.md", "https://github.com/o/r/raw/main/x.md"},
        RawUrlCase {"https://github.com/o/r/tree/main/dir/x", "https://github.com/o/r/tree/main/dir/x"},
        RawUrlCase {"https://github.com/o/r/blob/main", "https://github.com/o/r/blob/main"},
        RawUrlCase {"https://example.com/skills/a.txt?x=1", "https://example.com/skills/a.txt?x=1"},
        RawUrlCase {"http://github.com/o/r/blob/main/x.md", nullptr}, RawUrlCase {"https:///x.md", nullptr},
        RawUrlCase {"review.md", nullptr}, RawUrlCase {"", nullptr}, RawUrlCase {"ftp://example.com/x.md", nullptr},
        RawUrlCase {"https://exa mple.com/x.md", nullptr}));

class SkillDownload : public testing::Test
{
protected:
    // Stops the whole suite early if the shared test certificate could not be made.
    static void SetUpTestSuite() { ASSERT_FALSE(TestCertificate::shared().certificate.isNull()) << "openssl failed"; }

    void SetUp() override
    {
        // Without a TLS backend no https download can run, so each test is skipped rather than
        // failed.
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
    }

    // The defaults are a 5 s timeout, a 102400-byte (100 KB) size limit and a 60 s overall limit.
    // Each call to the factory counts one client, which lets a test prove that no client was ever
    // made.
    SkillDownloader downloader(
        std::chrono::milliseconds timeout = 5s, qint64 maxBytes = 102400, std::chrono::milliseconds totalLimit = 60s)
    {
        return SkillDownloader(
            [this] {
                ++m_clientsMade;
                return new TrustingClient(TestCertificate::shared().certificate);
            },
            timeout, maxBytes, totalLimit);
    }

    // The downloaded text, or the exception's message prefixed with "error: ". Waited for past the
    // longest overall limit a test gives a download (60 s), so every download ends inside its test:
    // one given up on sooner goes on after its servers and its test are gone (seen as a crash under
    // load).
    QString outcome(const SkillDownloader &downloader, const QString &address)
    {
        try {
            return runTask(downloader.download(address), 90s);
        } catch (const SkillDownloadException &error) {
            return QStringLiteral("error: ") + error.message();
        }
    }

    // Serves the https addresses; tests that need plain http make their own server with
    // Security::plain.
    LoopbackServer m_server;
    int m_clientsMade = 0;
};

struct ResponseCase {
    const char *label;
    CannedResponse response;
    QString expected;
};

// Lets gtest print a parameter by its label alone instead of dumping the response bytes.
void PrintTo(const ResponseCase &c, std::ostream *os)
{
    *os << c.label;
}

class SkillDownloadAnswer
    : public SkillDownload
    , public testing::WithParamInterface<ResponseCase>
{ };

TEST_P(SkillDownloadAnswer, GivesTheTextOrTheReason)
{
    m_server.route("/file.md", GetParam().response);
    EXPECT_EQ(outcome(downloader(), m_server.url("/file.md").toString()), GetParam().expected);
}

// 102400 matches the default size limit: a file of exactly that size passes, and one more byte is
// refused.
const QByteArray exactlyAtLimit(102400, 'a');
const QByteArray oneOverLimit(102401, 'a');

// A 204 is a success code but not 200, so it is refused. Each invalid byte (\xff, \xfe) becomes
// one U+FFFD. A leading byte-order mark is removed. Tests are named caseN by index because the
// labels contain spaces.
INSTANTIATE_TEST_SUITE_P(Answers, SkillDownloadAnswer,
    testing::Values(ResponseCase {"ok", {.body = "---\nname: review\n---\nLook."}, "---\nname: review\n---\nLook."},
        ResponseCase {"not found", {.status = 404, .body = "missing"}, "error: The server answered 404."},
        ResponseCase {"a success that is not 200", {.status = 204}, "error: The server answered 204."},
        ResponseCase {"exactly at the limit", {.body = exactlyAtLimit}, QString::fromLatin1(exactlyAtLimit)},
        ResponseCase {"one byte over", {.body = oneOverLimit}, "error: The file is larger than 100 KB."},
        ResponseCase {
            "invalid UTF-8 replaced", {.body = "caf\xc3\xa9 \xff\xfe ok"}, QStringLiteral("café \uFFFD\uFFFD ok")},
        ResponseCase {"byte-order mark dropped", {.body = "\xef\xbb\xbf---\nname: x"}, "---\nname: x"}),
    [](const testing::TestParamInfo<ResponseCase> &info) { return "case" + std::to_string(info.index); });

// The server announces 10 MB, sends 200 KB and then stalls. With a 3 s timeout, finishing in under
// 2.5 s shows the refusal came from counting bytes, not from waiting for the timeout.
TEST_F(SkillDownload, RefusesALargeFileWithoutWaitingForTheRest)
{
    // Announces 10 MB, sends a little over the limit, then goes quiet: waiting for more would time out.
    m_server.route(
        "/big.md", {.body = QByteArray(200 * 1024, 'b'), .contentLength = 10 * 1024 * 1024, .stallAfterBody = true});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(outcome(downloader(3s), m_server.url("/big.md").toString()), "error: The file is larger than 100 KB.");
    EXPECT_LT(clock.elapsed(), 2500);
}

// The bytes a server sends for the data with "Content-Encoding: gzip".
QByteArray gzip(const QByteArray &data)
{
    // qCompress gives a 4-byte length, the 2-byte zlib header, the deflate stream and a 4-byte sum.
    const QByteArray zlib = qCompress(data, 9);
    // Checksum over the uncompressed data, computed one bit at a time, for the gzip trailer.
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The checksum is stored inverted.
    crc = ~crc;
    // A fixed ten-byte gzip header, placed before the raw deflate stream.
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    // Keeps only the deflate stream: for a qCompress output of n bytes, this skips the first 6
    // (length and zlib header) and the last 4 (zlib sum), taking mid(6, n - 10).
    out += zlib.mid(6, zlib.size() - 10);
    const auto size = static_cast<quint32>(data.size());
    // The trailer stores the checksum and then the uncompressed size, each as four bytes with the
    // low byte first.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((crc >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((size >> (8 * i)) & 0xff);
    return out;
}

TEST_F(SkillDownload, AsksForTheFileAsItIsAndRefusesItCompressed)
{
    // Only a file sent as it is can be checked against its announced length; a compressed one cut
    // short would pass for whole once inflated, and a small one can inflate into a huge one.
    m_server.route("/plain.md", {.body = "---\nname: plain\n---\nAs it is."});
    EXPECT_EQ(outcome(downloader(), m_server.url("/plain.md").toString()), "---\nname: plain\n---\nAs it is.");
    ASSERT_FALSE(m_server.received().isEmpty());
    // The request must have asked for identity encoding; the recorded headers are looked up by
    // their lower-case names.
    EXPECT_EQ(m_server.received().back().headers.value("accept-encoding"), "identity");

    struct Case {
        const char *label;
        QByteArray content;
    };
    // 60 KB of text and 16 MB of zeros both fit easily on the wire. Both must be refused because
    // of the Content-Encoding header alone, whatever they would inflate to.
    const Case cases[] = {
        {"small", QByteArray("---\nname: small\n---\n") + QByteArray(60 * 1024, 'x')},
        // Small on the wire, huge inflated.
        {"a bomb", QByteArray(16 * 1024 * 1024, '\0')},
    };
    for (const Case &c : cases) {
        m_server.route("/packed.md", {.body = gzip(c.content), .headers = {{"Content-Encoding", "gzip"}}});
        EXPECT_EQ(
            outcome(downloader(), m_server.url("/packed.md").toString()), "error: The server sent the file compressed.")
            << c.label;
    }
}

TEST_F(SkillDownload, ARefusedAnswerLeavesNoWarningBehind)
{
    // 301 has no Location header here, so it is reported as an answer like any other refused
    // status.
    for (const int status : {404, 500, 204, 301}) {
        m_server.route("/file.md", {.status = status, .body = "no"});
        // Collects Qt debug messages for this iteration only, since a new capture is made each
        // time round the loop.
        const testing_support::DebugCapture debug;
        EXPECT_EQ(outcome(downloader(), m_server.url("/file.md").toString()),
            QStringLiteral("error: The server answered %1.").arg(status));
        // The reply and its client are let go after the download: what their going prints, too.
        ASSERT_TRUE(testing_support::letDeferredDeletesRun());
        EXPECT_EQ(debug.messages(), QStringList {}) << status;
    }
}

TEST_F(SkillDownload, TimesOutOnAServerThatStalls)
{
    // One route goes quiet before any answer, the other after part of the body. Both must end with
    // the 300 ms step timeout, well under 3 s.
    m_server.route("/silent.md", {.stallBeforeAnswer = true});
    m_server.route("/halfway.md", {.body = "partial", .contentLength = 5000, .stallAfterBody = true});
    for (const char *path : {"/silent.md", "/halfway.md"}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(outcome(downloader(300ms), m_server.url(path).toString()), "error: The download timed out.") << path;
        EXPECT_LT(clock.elapsed(), 3000) << path;
    }
}

TEST_F(SkillDownload, APartOfAFileIsNoFile)
{
    struct Case {
        const char *label;
        CannedResponse response;
    };
    // In both cases the body ends short of its announced 5000 bytes. The second closes after a 300
    // ms stall, well inside the 5 s timeout, so the result is "cut off" rather than a timeout.
    const Case cases[] = {
        {"a body shorter than its length", {.body = "bbbbbbbbbb", .contentLength = 5000}},
        {"a connection that stalls and closes mid-body",
            {.body = "x", .contentLength = 5000, .stallAfterBody = true, .closeAfterStall = 300ms}},
    };
    for (const Case &c : cases) {
        m_server.route("/cut.md", c.response);
        EXPECT_EQ(outcome(downloader(), m_server.url("/cut.md").toString()), "error: the connection was cut off.")
            << c.label;
    }
}

TEST_F(SkillDownload, ASlowDripEndsAtTheLimitOnTheWholeDownload)
{
    // A byte every 50 ms keeps the per-step limit from ever passing: 200 bytes would take 10 s.
    m_server.route("/drip.md", {.body = QByteArray(200, 'd'), .dripInterval = 50ms});
    // 200 bytes at 50 ms each would take 10 s. The 700 ms overall limit ends the download long
    // before that, and it is reported as a cut-off.
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(outcome(downloader(5s, 102400, 700ms), m_server.url("/drip.md").toString()),
        "error: the connection was cut off.");
    EXPECT_LT(clock.elapsed(), 5000);

    // A drip that ends within the limit is a file like any other.
    m_server.route("/short-drip.md", {.body = "ddddd", .dripInterval = 20ms});
    // 5 bytes at 20 ms each take about 100 ms, well inside a 10 s overall limit.
    EXPECT_EQ(outcome(downloader(5s, 102400, 10s), m_server.url("/short-drip.md").toString()), "ddddd");
}

TEST_F(SkillDownload, RefusesAnythingButHttpsBeforeTouchingTheNetwork)
{
    LoopbackServer plain(LoopbackServer::Security::plain);
    plain.route("/x.md", {.body = "plain"});
    // A plain http address, an https address with no host, and empty text are all refused before
    // any client is built or any connection is made.
    for (const QString &address : {plain.url("/x.md").toString(), QStringLiteral("https:///x.md"), QString()})
        EXPECT_EQ(outcome(downloader(), address), "error: Enter an https:// link to a .md file.")
            << address.toStdString();
    EXPECT_EQ(m_clientsMade, 0);
    EXPECT_EQ(plain.connections(), 0);
}

TEST_F(SkillDownload, FollowsRedirectsOnlyToHttps)
{
    LoopbackServer plain(LoopbackServer::Security::plain);
    plain.route("/x.md", {.body = "plain"});
    m_server.route("/x.md", {.body = "secure"});
    // moved.md redirects to https, down.md redirects to the plain server, and loop.md redirects to
    // itself.
    m_server.route("/moved.md", {.status = 302, .headers = {{"Location", m_server.url("/x.md").toEncoded()}}});
    m_server.route("/down.md", {.status = 302, .headers = {{"Location", plain.url("/x.md").toEncoded()}}});
    m_server.route("/loop.md", {.status = 302, .headers = {{"Location", m_server.url("/loop.md").toEncoded()}}});

    EXPECT_EQ(outcome(downloader(), m_server.url("/moved.md").toString()), "secure");
    EXPECT_THAT(outcome(downloader(), m_server.url("/down.md").toString()), StartsWith("error: Could not connect: "));
    // The redirect down to http fails without ever reaching the plain server.
    EXPECT_EQ(plain.connections(), 0);
    EXPECT_THAT(outcome(downloader(), m_server.url("/loop.md").toString()), StartsWith("error: Could not connect: "));
    // The client counts the hops itself (and may resend a request whose connection closed early): what matters is
    // that a redirect loop ends after a handful of requests, not how Qt counts them.
    EXPECT_LE(m_server.requests().count("/loop.md"), 2 * (SkillDownloader::maxRedirects + 1));
}

TEST_F(SkillDownload, ReportsConnectionAndHandshakeFailures)
{
    // Listens to get a free local port, then closes it, so connecting to that port is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_THAT(outcome(downloader(), QStringLiteral("https://127.0.0.1:%1/x.md").arg(port)),
        StartsWith("error: Could not connect: "));

    // A client that does not trust the test certificate.
    m_server.route("/x.md", {.body = "secure"});
    // A bare QNetworkAccessManager with no proxy does not trust the self-signed test certificate,
    // so the handshake fails. The timeouts fall back to the constructor's defaults.
    const SkillDownloader untrusting([] {
        auto *client = new QNetworkAccessManager;
        client->setProxy(QNetworkProxy::NoProxy);
        return client;
    });
    EXPECT_EQ(outcome(untrusting, m_server.url("/x.md").toString()), "error: The secure connection failed.");
}

TEST_F(SkillDownload, OutlivesTheDownloaderAndReleasesTheClient)
{
    m_server.route("/x.md", {.body = "text"});
    QPointer<QNetworkAccessManager> client;
    // The downloader is destroyed when this lambda returns, before the task is run. The task must
    // still finish on its own.
    QCoro::Task<QString> task = [&] {
        const SkillDownloader shortLived(
            [&] {
                client = new TrustingClient(TestCertificate::shared().certificate);
                return client.data();
            },
            5s);
        return shortLived.download(m_server.url("/x.md").toString());
    }();
    EXPECT_EQ(runTask(std::move(task), 90s), "text");
    // QPointer becomes null once the client is deleted, so this shows the client is let go within
    // 2 s after the download ends.
    EXPECT_TRUE(testing_support::spinUntil([&] { return client.isNull(); }, 2s));
}

} // namespace
