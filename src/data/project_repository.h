#pragma once
// Projects (folders the user added) and their chats. Stateless over the
// database: no cache, and database errors reach the caller. The watches feed
// the sidebar's live lists.

#include "data/live_query.h"
#include "data/repository_clock.h"
#include "models/chat_session.h"
#include "models/project.h"
#include "platform/executable_search.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace varnel {

class AppDatabase;

// The answer of addProject: whether a new row was made, and the folder's
// project.
struct AddedProject {
    bool created = false;
    Project project;
};

class ProjectRepository
{
public:
    // pathStyle: the rules folder paths are normalised by (the running
    // platform's).
    explicit ProjectRepository(
        AppDatabase &db, SecondsClock clock = {}, platform::PathStyle pathStyle = platform::nativePathStyle());

    // The title every new chat starts with.
    static const QString defaultTitle;

    // Normalises the folder path and returns its project, inserting one for a new
    // folder. The check and the insert are one job, so two quick adds of one
    // folder make one project.
    QCoro::Task<AddedProject> addProject(QString folderPath) const;
    // All projects by name, ASCII letters folded; again after every change of the
    // table.
    [[nodiscard]] std::unique_ptr<LiveQuery> watchProjects(
        std::function<void(QList<Project>)> onValue, LiveQuery::ErrorListener onError = {}) const;
    QCoro::Task<std::optional<Project>> getProject(QString projectId) const;
    QCoro::Task<> removeProject(QString projectId) const;
    // last_opened_at = now.
    QCoro::Task<> touchProject(QString projectId) const;

    // A new chat titled "New chat" with no agent, created and updated now.
    QCoro::Task<ChatSession> createSession(QString projectId) const;
    // The project's chats, most recently updated first, then most recently
    // created.
    [[nodiscard]] std::unique_ptr<LiveQuery> watchSessions(QString projectId,
        std::function<void(QList<ChatSession>)> onValue, LiveQuery::ErrorListener onError = {}) const;
    // The project's chats, most recently updated first (ties in no defined
    // order).
    QCoro::Task<QList<ChatSession>> listSessions(QString projectId) const;
    // How many chats each project has, by project id (a project without chats is missing); again
    // after every change of the chats.
    [[nodiscard]] std::unique_ptr<LiveQuery> watchChatCounts(
        std::function<void(QHash<QString, int>)> onValue, LiveQuery::ErrorListener onError = {}) const;
    QCoro::Task<std::optional<ChatSession>> getSession(QString chatId) const;
    // Moves the chat to the top: the active agent (none clears it) and updated_at
    // = now.
    QCoro::Task<> touchSession(QString chatId, std::optional<QString> agentId) const;
    // These leave updated_at alone.
    QCoro::Task<> setActiveProvider(QString chatId, std::optional<QString> agentId) const;
    QCoro::Task<> setPinnedProvider(QString chatId, std::optional<QString> agentId) const;
    // The trimmed title; a blank one changes nothing.
    QCoro::Task<> renameSession(QString chatId, QString title) const;
    QCoro::Task<> deleteSession(QString chatId) const;
    // Titles the chat from its first message, only while its title is still "New
    // chat"; the condition sits in the UPDATE, so a rename that came first is
    // never overwritten.
    QCoro::Task<> autoTitleIfDefault(QString chatId, QString firstMessage) const;

    // The first non-blank line, white space runs made single blanks, at most 60
    // UTF-16 units (59 and "…" when longer, never cutting a surrogate pair);
    // empty when every line is blank.
    [[nodiscard]] static QString deriveTitle(const QString &text);

private:
    AppDatabase &m_db;
    SecondsClock m_clock;
    platform::PathStyle m_pathStyle;
};

} // namespace varnel
