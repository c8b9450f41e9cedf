#pragma once
// A loopback HTTP(S) server for network tests: answers each path with a canned response and can
// stall, so time-outs and size limits are checked against a real connection; it keeps every
// request it read, body included. The TLS variant uses
// a self-signed certificate made with openssl when the tests start.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace testing_support {

// A certificate for "localhost" and 127.0.0.1 with its key, made once per test program.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;

    // Null members when openssl could not make one.
    static const TestCertificate &shared();
};

struct CannedResponse {
    int status = 200;
    QByteArray body {};
    QList<std::pair<QByteArray, QByteArray>> headers {};
    // The Content-Length sent; the body's size when none.
    std::optional<qint64> contentLength {};
    // Read the request and answer nothing, keeping the connection open.
    bool stallBeforeAnswer = false;
    // Send the body and then keep the connection open.
    bool stallAfterBody = false;
    // With stallAfterBody: close the connection this long after the body was sent.
    std::optional<std::chrono::milliseconds> closeAfterStall {};
    // Send the body one byte at a time, one byte per interval, instead of all at once.
    std::optional<std::chrono::milliseconds> dripInterval {};
};

// One request as it arrived.
struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    // Header names in lower case.
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;
};

class LoopbackServer : public QTcpServer
{
public:
    enum class Security { tls, plain };

    explicit LoopbackServer(Security security = Security::tls);
    ~LoopbackServer() override;

    void route(const QByteArray &path, CannedResponse response);
    [[nodiscard]] QUrl url(const QString &path) const;

    // Connections accepted and request paths read so far.
    [[nodiscard]] int connections() const { return m_connections; }
    [[nodiscard]] const QList<QByteArray> &requests() const { return m_requests; }
    [[nodiscard]] const QList<ReceivedRequest> &received() const { return m_received; }
    // Connections that are open now.
    [[nodiscard]] int openConnections() const { return m_openConnections; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void answer(QTcpSocket *socket, const ReceivedRequest &request);

    Security m_security;
    QHash<QByteArray, CannedResponse> m_routes;
    int m_connections = 0;
    QList<QByteArray> m_requests;
    QList<ReceivedRequest> m_received;
    int m_openConnections = 0;
};

// A web client that also trusts the test certificate, and never goes through a proxy.
class TrustingClient : public QNetworkAccessManager
{
public:
    explicit TrustingClient(QSslCertificate trusted);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;

private:
    QSslCertificate m_trusted;
};

} // namespace testing_support
