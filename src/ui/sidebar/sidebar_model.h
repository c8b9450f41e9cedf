#pragma once
// What the sidebar does: its project list, and every action of its buttons, menus and dialogs,
// each handed to the workspace. A failed action comes back as actionFailed with the toast's text;
// the lists stay as the live queries report them.

#include "app/scope/app_scope.h"
#include "ui/sidebar/project_list_model.h"
#include "ui/sidebar/sidebar_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class WorkspaceController;

class SidebarModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY scopeChanged REQUIRED)
    Q_PROPERTY(varnel::ProjectListModel *projects READ projects CONSTANT)
    // The chat open in the workspace and its project; empty when none is open.
    Q_PROPERTY(QString openChatId READ openChatId NOTIFY openChatChanged)
    Q_PROPERTY(QString openProjectId READ openProjectId NOTIFY openChatChanged)

public:
    explicit SidebarModel(QObject *parent = nullptr);

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] ProjectListModel *projects() { return &m_projects; }
    [[nodiscard]] QString openChatId() const;
    [[nodiscard]] QString openProjectId() const;
    // Actions started and not finished yet.

    // The "New chat" button: a chat in the open chat's project, or in the first project shown,
    // or, with neither, the folder picker.
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void newChatIn(const QString &projectId);
    // The folder picker with the confirm button "Add Project"; a chosen folder becomes a project
    // (or finds its project) and one of its chats opens. A cancelled picker does nothing.
    Q_INVOKABLE void pickAndAddProject();
    Q_INVOKABLE void openChat(const QString &projectId, const QString &chatId);
    // The rename dialog's text: trimmed and stored; a text of blanks only does nothing.
    Q_INVOKABLE void submitRename(const QString &chatId, const QString &text);
    Q_INVOKABLE void deleteChat(const QString &projectId, const QString &chatId);
    Q_INVOKABLE void removeProject(const QString &projectId);

    // The confirmations' texts.
    [[nodiscard]] Q_INVOKABLE QString removeProjectTitle(const QString &name) const;
    [[nodiscard]] Q_INVOKABLE QString removeProjectBody(const QString &folderPath) const;
    [[nodiscard]] Q_INVOKABLE QString deleteChatTitle(const QString &title) const;
    [[nodiscard]] Q_INVOKABLE QString deleteChatBody() const;

Q_SIGNALS:
    void scopeChanged();
    void openChatChanged();
    // A chat tile was tapped (the workspace opens it; an open chat stays open).
    void chatPicked(const QString &chatId);
    // The toast's text for an action that failed.
    void actionFailed(const QString &message);

private:
    // Awaits the action, kept by the scope (the run waits for it before it ends); its failure
    // becomes actionFailed unless this model is gone.
    void run(SidebarAction action, QCoro::Task<> task);
    QCoro::Task<> track(SidebarAction action, QCoro::Task<> task);
    // The folder picker, then the addition of the chosen folder as one action.
    QCoro::Task<> pickAndAdd();

    QPointer<AppScope> m_scope;
    ProjectListModel m_projects;
    Watch<WorkspaceController> m_workspace;
};

} // namespace varnel
