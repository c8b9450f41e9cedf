#pragma once
// What a model-name field shows under itself: the agent's model names as chips, or while they
// are being looked up and the agent suggests none of its own, that they are. QML makes one per
// field:
//   ModelFieldModel { scope: App.scope; agentId: "codex"; text: field.text }

#include "app/scope/async_value.h"
#include "ui/chat/model_chip_list.h"
#include "ui/shell/agent_view_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class ProviderRegistry;

class ModelFieldModel : public varnel::AgentViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The field's text; the chip of the same name, outer white space aside, is selected.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The caller's hint; empty gives the CLI's default.
    Q_PROPERTY(QString hint READ hint WRITE setHint NOTIFY hintChanged)
    Q_PROPERTY(QString shownHint READ shownHint NOTIFY hintChanged)
    Q_PROPERTY(varnel::ModelChipList *chips READ chips CONSTANT)
    // The models are being looked up and there is nothing to offer yet.
    Q_PROPERTY(bool lookingUp READ isLookingUp NOTIFY lookingUpChanged)

public:
    explicit ModelFieldModel(QObject *parent = nullptr);
    ~ModelFieldModel() override;

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] QString hint() const { return m_hint; }
    void setHint(const QString &hint);
    [[nodiscard]] QString shownHint() const;
    [[nodiscard]] ModelChipList *chips() const { return m_chips; }
    [[nodiscard]] bool isLookingUp() const { return m_lookingUp; }

Q_SIGNALS:
    void textChanged();
    void hintChanged();
    void lookingUpChanged();

private:
    void start() override;
    void update();

    QString m_text;
    QString m_hint;
    bool m_lookingUp = false;
    Watch<AsyncValue<QStringList>> m_models;
    Watch<ProviderRegistry> m_registry;
    ModelChipList *m_chips;
};

} // namespace varnel
