#pragma once
// The adapter contract: one agent CLI as a source of typed events. Each send starts one run and
// returns its own event stream at once; the run ends by closing that stream. A run never throws to
// its caller: every failure arrives as an ErrorEvent or LimitHitEvent.

#include "models/permission_mode.h"
#include "models/provider_config.h"
#include "runtime/event_stream.h"
#include "runtime/session_options.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace varnel {

class CliAdapter : public QObject
{
    Q_OBJECT

public:
    explicit CliAdapter(ProviderConfigPtr config, QObject *parent = nullptr);
    ~CliAdapter() override;

    // The configuration the adapter was made for; compare configPtr() to tell whether it is current.
    [[nodiscard]] const ProviderConfig &config() const { return *m_config; }
    [[nodiscard]] const ProviderConfigPtr &configPtr() const { return m_config; }

    // Starts a run of the prompt in the folder and returns its stream before anything is started.
    // Clears the cancelled mark.
    [[nodiscard]] virtual EventStreamPtr send(
        QString prompt, PermissionMode mode, SessionOptions options, QString workingDirectory)
        = 0;

    // Marks the adapter cancelled and ends the latest run's process tree; a cancelled run closes its
    // stream without a final event. Without a running child only the mark is set.
    virtual QCoro::Task<> cancel() = 0;

private:
    ProviderConfigPtr m_config;
};

// Makes the adapter for a configuration; the conversation engine receives it as a function value.
using AdapterFactory = std::function<std::unique_ptr<CliAdapter>(ProviderConfigPtr)>;

} // namespace varnel
