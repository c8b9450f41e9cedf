#pragma once
// The skills dialog's state: the skills of one project (global and the project's own) or, with no
// project, the global ones, and the dialog's operations on them. QML makes one per dialog:
//   SkillsDialogModel { scope: App.scope; projectDir: "/work/shop"; active: dialog.opened }
// An import (a chosen file, a downloaded link) ends in importReady with the prefilled skill for
// the editor; answers that arrive after the dialog closed (active false) are dropped.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "ui/skills/skill_list_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace varnel {

class SkillsDialogModel
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    // The project's folder; empty: no project, only the global skills.
    Q_PROPERTY(QString projectDir READ projectDir WRITE setProjectDir NOTIFY projectDirChanged)
    // Whether the dialog is open; imports and downloads that finish while it is not are dropped.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(varnel::SkillListModel *skills READ skills CONSTANT)
    // The first load runs and nothing is known yet: the spinner (a reload keeps the rows shown).
    Q_PROPERTY(bool loading READ loading NOTIFY listStateChanged)
    // No skills (also when the load failed).
    Q_PROPERTY(bool empty READ empty NOTIFY listStateChanged)
    // One sentence per skill file or folder that is a link leading outside, and so not read.
    Q_PROPERTY(QStringList notFollowed READ notFollowed NOTIFY listStateChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    // A failed delete or an unreadable file, until the next operation.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit SkillsDialogModel(QObject *parent = nullptr);
    ~SkillsDialogModel() override;

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] QString projectDir() const { return m_projectDir; }
    void setProjectDir(const QString &folder);
    [[nodiscard]] bool active() const { return m_active; }
    void setActive(bool active);
    [[nodiscard]] SkillListModel *skills() const { return m_list; }
    [[nodiscard]] bool loading() const;
    [[nodiscard]] bool empty() const;
    [[nodiscard]] QStringList notFollowed() const { return m_notFollowed; }
    [[nodiscard]] bool downloading() const { return m_downloading; }
    [[nodiscard]] QString errorText() const { return m_error; }

    void classBegin() override;
    void componentComplete() override;

    // Loads the list again (after the editor closed, an import, a delete).
    Q_INVOKABLE void reload();
    // The named skill as the editor takes it; empty when the list has no such skill.
    [[nodiscard]] Q_INVOKABLE QVariantMap skillFor(const QString &name) const;
    // The confirmation's title and text for deleting the named skill.
    [[nodiscard]] Q_INVOKABLE QString deleteTitle(const QString &name) const;
    [[nodiscard]] Q_INVOKABLE QString deleteMessage(const QString &name) const;
    // Removes the named skill's file, then reloads; a failure shows in errorText.
    Q_INVOKABLE void removeSkill(const QString &name);
    // Asks for a Markdown file and reads it: importReady, or errorText when it cannot be read.
    Q_INVOKABLE void importFile();
    // Downloads the link exactly as typed: importReady, or downloadFailed with the toast's text.
    Q_INVOKABLE void download(const QString &typed);
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void scopeChanged();
    void projectDirChanged();
    void activeChanged();
    void listStateChanged();
    void downloadingChanged();
    void errorTextChanged();
    // Open the editor with this prefilled skill; source names the file or link in its banner.
    void importReady(const QVariantMap &skill, const QString &source);
    // "Could not download: <message>".
    void downloadFailed(const QString &toastText);

private:
    [[nodiscard]] std::optional<QString> key() const;
    void start();
    void follow();
    void setError(const QString &error);
    void openImported(const QString &text, const QString &fallbackName, const QString &source);
    QCoro::Task<> _remove(Skill skill);
    QCoro::Task<> _importFile();
    QCoro::Task<> _download(QString typed);

    AppScope *m_scope = nullptr;
    QString m_projectDir;
    bool m_active = true;
    bool m_complete = true;
    SkillListModel *m_list;
    Watch<AsyncValue<QList<Skill>>> m_watch;
    bool m_listLoading = true;
    QStringList m_notFollowed;
    bool m_downloading = false;
    QString m_error;
};

} // namespace varnel
