/*
 * Serves canned HTTP responses on loopback, in plain text or over TLS with a self-signed
 * certificate made once by the openssl command. Each accepted connection buffers its input until a
 * whole head and the body its Content-Length announces are in, then answer records the request,
 * looks up its route and writes the reply. The reply goes out at once or byte by byte, and the
 * connection is then closed or kept open as the CannedResponse says. TrustingClient adds that same
 * certificate as a CA to every request it makes.
 */
#include "harness/loopback_server.h"

#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace testing_support {

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestCertificate makeCertificate()
{
    QTemporaryDir dir;
    const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", keyPath,
            "-out", certificatePath, "-days", "2", "-subj", "/CN=localhost", "-addext",
            "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    // A failure to start or finish within 30 seconds, or a nonzero exit, yields a null certificate
    // and key; the temporary folder goes with dir either way.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return TestCertificate {QSslCertificate(), QSslKey()};
    return TestCertificate {QSslCertificate(readFile(certificatePath)), QSslKey(readFile(keyPath), QSsl::Ec)};
}

// Reason phrases for the statuses listed; any other status is sent with the word Status.
QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

} // namespace

const TestCertificate &TestCertificate::shared()
{
    // A function-local static: made on first use, only once even if threads race, and kept for the
    // program's life.
    static const TestCertificate certificate = makeCertificate();
    return certificate;
}

LoopbackServer::LoopbackServer(Security security)
    : m_security(security)
{
    // No port is given, so the system picks a free one; url() reads it back with serverPort().
    listen(QHostAddress::LocalHost);
}

LoopbackServer::~LoopbackServer()
{
    // The sockets' handlers use this server: end the sockets while it is still whole, not in
    // ~QObject, when closing a socket would call a handler on what is left of it.
    const auto sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket *socket : sockets) {
        socket->disconnect();
        delete socket;
    }
}

void LoopbackServer::route(const QByteArray &path, CannedResponse response)
{
    m_routes.insert(path, std::move(response));
}

QUrl LoopbackServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(m_security == Security::tls ? "https" : "http")
            .arg(serverPort())
            .arg(path));
}

void LoopbackServer::incomingConnection(qintptr descriptor)
{
    // Counts every accepted connection, while m_openConnections drops again when a socket
    // disconnects.
    ++m_connections;
    QTcpSocket *socket = nullptr;
    if (m_security == Security::tls) {
        auto *secure = new QSslSocket(this);
        secure->setSocketDescriptor(descriptor);
        secure->setLocalCertificate(TestCertificate::shared().certificate);
        secure->setPrivateKey(TestCertificate::shared().key);
        secure->startServerEncryption();
        socket = secure;
    } else {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
    }
    ++m_openConnections;
    // Read up to the end of the head and then the body its Content-Length announces.
    auto request = std::make_shared<QByteArray>();
    // Each connection answers only its first complete request; later bytes are still appended but
    // never parsed.
    auto answered = std::make_shared<bool>(false);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request, answered] {
        *request += socket->readAll();
        // For "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", headEnd is the offset of the blank line and
        // any body starts at headEnd + 4.
        const qsizetype headEnd = request->indexOf("\r\n\r\n");
        if (*answered || headEnd < 0)
            return;
        ReceivedRequest received;
        // Lines split on newline keep their carriage return, which trimmed() removes from the
        // request line and each header.
        const QList<QByteArray> lines = request->left(headEnd).split('\n');
        const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
        received.method = words.value(0);
        received.path = words.value(1);
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                received.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        // A missing or unparsable Content-Length counts as zero, so a request without a body is
        // answered as soon as its head is in.
        const qsizetype length = received.headers.value("content-length", "0").toLongLong();
        // Returns to wait for further reads until the body is whole; bytes beyond the announced
        // length are left out of the body.
        if (request->size() < headEnd + 4 + length)
            return;
        received.body = request->mid(headEnd + 4, length);
        *answered = true;
        answer(socket, received);
    });
    connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        --m_openConnections;
        // deleteLater, since the socket is still emitting this signal.
        socket->deleteLater();
    });
}

void LoopbackServer::answer(QTcpSocket *socket, const ReceivedRequest &request)
{
    // Recorded before the stall check, so a stalled request still shows in requests() and
    // received().
    m_requests.append(request.path);
    m_received.append(request);
    const CannedResponse response
        = m_routes.value(request.path, CannedResponse {.status = 404, .body = "no such file"});
    if (response.stallBeforeAnswer)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonFor(response.status) + "\r\n";
    // An explicit contentLength can disagree with the bytes sent, such as 100 announced for a
    // 10-byte body.
    head += "Content-Length: " + QByteArray::number(response.contentLength.value_or(response.body.size())) + "\r\n";
    head += "Content-Type: text/markdown\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Connection: close is left out only when the connection is meant to stay open after the body.
    if (!response.stallAfterBody)
        head += "Connection: close\r\n";
    // Ends the answer once the body is out: closes the connection, or keeps it open for a while or for good.
    const auto finish = [socket, response] {
        if (!response.stallAfterBody)
            socket->disconnectFromHost();
        else if (response.closeAfterStall)
            QTimer::singleShot(*response.closeAfterStall, socket, [socket] { socket->disconnectFromHost(); });
    };
    if (!response.dripInterval) {
        socket->write(head + "\r\n" + response.body);
        finish();
        return;
    }
    socket->write(head + "\r\n");
    // A child of the socket, so the timer goes when the socket is deleted.
    auto *drip = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(drip, &QTimer::timeout, socket, [socket, drip, sent, response, finish] {
        // Sends one byte per tick: a 5-byte body at 10 ms leaves in about 50 ms, then the timer
        // stops and finish runs. An empty body finishes on the first tick.
        if (*sent < response.body.size())
            socket->write(response.body.mid((*sent)++, 1));
        if (*sent == response.body.size()) {
            drip->stop();
            finish();
        }
    });
    drip->start(*response.dripInterval);
}

TrustingClient::TrustingClient(QSslCertificate trusted)
    : m_trusted(std::move(trusted))
{
    // NoProxy keeps loopback requests away from any proxy configured for the application.
    setProxy(QNetworkProxy::NoProxy);
}

QNetworkReply *TrustingClient::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    QNetworkRequest trusting(request);
    QSslConfiguration configuration = trusting.sslConfiguration();
    // addCaCertificate adds to the request's existing CA list rather than replacing it.
    configuration.addCaCertificate(m_trusted);
    trusting.setSslConfiguration(configuration);
    return QNetworkAccessManager::createRequest(op, trusting, outgoingData);
}

} // namespace testing_support
