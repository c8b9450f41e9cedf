#pragma once
// The connection dialog's key field: hands a pasted key to the agent's CLI and tells how it went.
// The key is only passed through: never kept here, logged or shown. QML makes one per field:
//   ApiKeyHandOver { scope: App.scope; agentId: "codex" }
// and empties its field (without undo) on attemptEnded().

#include "ui/shell/agent_view_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class ApiKeyHandOver : public varnel::AgentViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool saving READ isSaving NOTIFY changed)
    // "Save in <name>", or "Saving…" while a hand-over runs.
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    // Both labels, so that the button can keep the width of the wider one.
    Q_PROPERTY(QStringList saveLabels READ saveLabels NOTIFY changed)
    // The last attempt's outcome; empty before the first.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY changed)

public:
    explicit ApiKeyHandOver(QObject *parent = nullptr);
    ~ApiKeyHandOver() override;

    [[nodiscard]] bool isSaving() const { return m_saving; }
    [[nodiscard]] QString saveLabel() const;
    [[nodiscard]] QStringList saveLabels() const;
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] bool succeeded() const { return m_succeeded; }

    // Hands the key, trimmed, to the agent's CLI. Starts nothing (false) when the key is blank or
    // a hand-over is already running.
    Q_INVOKABLE bool save(const QString &key);

Q_SIGNALS:
    void changed();
    // An attempt ended, well or not: the field is emptied.
    void attemptEnded();

private:
    void start() override { Q_EMIT changed(); }
    QCoro::Task<> _save(QString key);
    [[nodiscard]] QString agentName() const;

    bool m_saving = false;
    QString m_message;
    bool m_succeeded = false;
};

} // namespace varnel
