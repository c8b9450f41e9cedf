#pragma once
// Sends one usage event to the analytics service's capture interface over HTTPS. Events carry the
// installation's random id and two fixed properties, nothing the user wrote.

#include "support/reply_watch.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QSysInfo>

#include <nlohmann/json.hpp>

#include <chrono>

namespace varnel {

// The operating system as the events name it ("windows", "linux", "macos", ...), from the kernel
// type Qt reports; the running one by default.
[[nodiscard]] QString analyticsOsName(const QString &kernelType = QSysInfo::kernelType());

class AnalyticsClient
{
public:
    // An empty key or base address sends nothing.
    AnalyticsClient(QString apiKey, QString baseUrl, WebClientMaker makeClient = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(6));

    // The client of the project key and base address this build was configured with.
    [[nodiscard]] static AnalyticsClient fromBuild();

    [[nodiscard]] const QString &apiKey() const { return m_apiKey; }
    [[nodiscard]] const QString &baseUrl() const { return m_baseUrl; }
    [[nodiscard]] std::chrono::milliseconds timeout() const { return m_timeout; }

    // The JSON text the capture request carries. properties: an object of extra properties,
    // after the two fixed ones.
    [[nodiscard]] QByteArray captureBody(const QString &distinctId, const QString &event,
        const nlohmann::ordered_json &properties = nlohmann::ordered_json::object()) const;

    // Posts the event; an empty id sends nothing. Never fails: every network error, time-out and
    // answer is ignored, and each step of the request waits at most the time-out.
    QCoro::Task<> capture(
        QString distinctId, QString event, nlohmann::ordered_json properties = nlohmann::ordered_json::object()) const;

private:
    QString m_apiKey;
    QString m_baseUrl;
    WebClientMaker m_makeClient;
    std::chrono::milliseconds m_timeout;
};

} // namespace varnel
