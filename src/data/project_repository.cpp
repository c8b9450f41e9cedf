/*
 * Turns the projects and sessions tables into Project and ChatSession values and back. Each
 * operation first computes what it can on the calling side (the normalised path, the clock time, a
 * derived title). It then hands a lambda holding copies to AppDatabase::run. The watches instead
 * give a query to watchQuery, which reruns it whenever the named table changes. Deleting a chat or
 * a project also deletes that chat's usage entries in app settings, inside the same transaction.
 */
#include "data/project_repository.h"

#include "data/app_database.h"
#include "data/project_row.h"
#include "data/schema.h"
#include "data/session_row.h"
#include "data/settings_keys.h"
#include "platform/path_rules.h"
#include "support/random_id.h"
#include "support/text_cut.h"

#include <QRegularExpression>

namespace varnel {

using namespace Qt::StringLiterals;

namespace {
Project toProject(const ProjectRow &row)
{
    return Project {row.id, row.name, row.folderPath};
}

ChatSession toSession(const SessionRow &row)
{
    return ChatSession {row.id, row.projectId, row.title, row.activeProviderId, row.pinnedProviderId};
}

// The folder's own name: the last segment, or the whole path for a root
// ("C:\\", "/").
QString folderName(platform::PathStyle style, const QString &normalized)
{
    const QChar separator = style == platform::PathStyle::windows ? u'\\' : u'/';
    // A path counts as a root when joining ".." to it gives the same path back; "/home/u/proj" is
    // not one, so its name becomes "proj".
    const bool isRoot = platform::joinPath(style, normalized, u".."_s) == normalized;
    return isRoot ? normalized : normalized.mid(normalized.lastIndexOf(separator) + 1);
}

// What the chat left in the settings: the usage totals last seen per agent. The rows have no
// foreign key to the chat, so they are deleted with it by hand.
void deleteChatSettings(Connection &c, const QString &chatId)
{
    const QString prefix = settings_keys::agentSessionUsageKeysOf(chatId);
    // substr is 1-based, so this compares the key's first length(prefix) characters with the
    // prefix. Unlike LIKE, a "%" or "_" in the prefix matches only itself. The prefix is bound
    // twice, once for each placeholder.
    c.deleteWhere(schema::appSettings(), u"substr(\"key\", 1, length(?)) = ?"_s, {prefix, prefix});
}

// Shared by the watch and the plain list, which differ only in their ORDER BY.
QList<ChatSession> sessionsOf(Connection &c, const QString &sql, const QString &projectId)
{
    QList<ChatSession> sessions;
    for (const ResultRow &row : c.query(sql, {projectId}))
        sessions << toSession(SessionRow::fromRow(row));
    return sessions;
}

// updated_at can tie for chats touched at the same clock time; for the watch, created_at breaks
// those ties.
const QString watchSessionsSql
    = u"SELECT * FROM sessions WHERE project_id = ? ORDER BY updated_at DESC, created_at DESC"_s;
} // namespace

// Also the condition of autoTitleIfDefault, so changing it leaves chats that still carry the old
// text out of auto-titling.
const QString ProjectRepository::defaultTitle = u"New chat"_s;

ProjectRepository::ProjectRepository(AppDatabase &db, SecondsClock clock, platform::PathStyle pathStyle)
    : m_db(db)
    , m_clock(orSystemClock(std::move(clock)))
    , m_pathStyle(pathStyle)
{ }

QCoro::Task<AddedProject> ProjectRepository::addProject(QString folderPath) const
{
    const QString normalized = platform::normalisePath(m_pathStyle, folderPath);
    const QString name = folderName(m_pathStyle, normalized);
    const qint64 now = m_clock();
    auto job = [normalized, name, now](Connection &c) {
        if (const auto row = c.queryOne(u"SELECT * FROM projects WHERE folder_path = ?"_s, {normalized}))
            return AddedProject {false, toProject(ProjectRow::fromRow(*row))};
        // A new project gets a fresh random id, the folder's own name and the current time for
        // both timestamps.
        const ProjectRow row {newRandomId(), name, normalized, now, now};
        c.insert(row);
        return AddedProject {true, toProject(row)};
    };
    co_return co_await m_db.run(std::move(job));
}

std::unique_ptr<LiveQuery> ProjectRepository::watchProjects(
    std::function<void(QList<Project>)> onValue, LiveQuery::ErrorListener onError) const
{
    return watchQuery<QList<Project>>(
        m_db, {schema::projects().name()},
        [](Connection &c) {
            QList<Project> projects;
            for (const ResultRow &row : c.query(u"SELECT * FROM projects ORDER BY lower(name) ASC"_s))
                projects << toProject(ProjectRow::fromRow(row));
            return projects;
        },
        std::move(onValue), std::move(onError));
}

QCoro::Task<std::optional<Project>> ProjectRepository::getProject(QString projectId) const
{
    auto job = [projectId](Connection &c) -> std::optional<Project> {
        const auto row = c.queryOne(u"SELECT * FROM projects WHERE id = ?"_s, {projectId});
        if (!row)
            return std::nullopt;
        return toProject(ProjectRow::fromRow(*row));
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<> ProjectRepository::removeProject(QString projectId) const
{
    auto job = [projectId](Connection &c) {
        // One transaction: the settings of every chat of the project and the project row go
        // together, or none of them goes when a statement throws.
        c.transaction([&] {
            for (const ResultRow &row : c.query(u"SELECT id FROM sessions WHERE project_id = ?"_s, {projectId}))
                deleteChatSettings(c, row.text(0));
            c.deleteWhere(schema::projects(), u"id = ?"_s, {projectId});
        });
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> ProjectRepository::touchProject(QString projectId) const
{
    const qint64 now = m_clock();
    auto job = [projectId, now](Connection &c) {
        c.update(ProjectsCompanion {.lastOpenedAt = now}, u"id = ?"_s, {projectId});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<ChatSession> ProjectRepository::createSession(QString projectId) const
{
    const qint64 now = m_clock();
    // Built before the job, so the returned session is exactly the inserted row; if the insert
    // throws, the await rethrows and nothing is returned.
    const SessionRow row {newRandomId(), projectId, defaultTitle, std::nullopt, std::nullopt, now, now};
    auto job = [row](Connection &c) {
        c.insert(row);
    };
    co_await m_db.run(std::move(job));
    co_return toSession(row);
}

std::unique_ptr<LiveQuery> ProjectRepository::watchSessions(
    QString projectId, std::function<void(QList<ChatSession>)> onValue, LiveQuery::ErrorListener onError) const
{
    return watchQuery<QList<ChatSession>>(
        m_db, {schema::sessions().name()},
        [projectId](Connection &c) { return sessionsOf(c, watchSessionsSql, projectId); }, std::move(onValue),
        std::move(onError));
}

std::unique_ptr<LiveQuery> ProjectRepository::watchChatCounts(
    std::function<void(QHash<QString, int>)> onValue, LiveQuery::ErrorListener onError) const
{
    return watchQuery<QHash<QString, int>>(
        m_db, {schema::sessions().name()},
        [](Connection &c) {
            QHash<QString, int> counts;
            for (const ResultRow &row : c.query(u"SELECT project_id, COUNT(*) FROM sessions GROUP BY project_id"_s))
                counts.insert(row.text(0), int(row.integer(1)));
            return counts;
        },
        std::move(onValue), std::move(onError));
}

QCoro::Task<QList<ChatSession>> ProjectRepository::listSessions(QString projectId) const
{
    auto job = [projectId](Connection &c) {
        return sessionsOf(c, u"SELECT * FROM sessions WHERE project_id = ? ORDER BY updated_at DESC"_s, projectId);
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<std::optional<ChatSession>> ProjectRepository::getSession(QString chatId) const
{
    auto job = [chatId](Connection &c) -> std::optional<ChatSession> {
        const auto row = c.queryOne(u"SELECT * FROM sessions WHERE id = ?"_s, {chatId});
        if (!row)
            return std::nullopt;
        return toSession(SessionRow::fromRow(*row));
    };
    co_return co_await m_db.run(std::move(job));
}

QCoro::Task<> ProjectRepository::touchSession(QString chatId, std::optional<QString> agentId) const
{
    const qint64 now = m_clock();
    auto job = [chatId, agentId, now](Connection &c) {
        // Both columns go in one UPDATE, so the active agent and the chat's new place in the order
        // appear together.
        c.update(SessionsCompanion {.activeProviderId = Nullable<QString>(agentId), .updatedAt = now}, u"id = ?"_s,
            {chatId});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> ProjectRepository::setActiveProvider(QString chatId, std::optional<QString> agentId) const
{
    auto job = [chatId, agentId](Connection &c) {
        c.update(SessionsCompanion {.activeProviderId = Nullable<QString>(agentId)}, u"id = ?"_s, {chatId});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> ProjectRepository::setPinnedProvider(QString chatId, std::optional<QString> agentId) const
{
    auto job = [chatId, agentId](Connection &c) {
        c.update(SessionsCompanion {.pinnedProviderId = Nullable<QString>(agentId)}, u"id = ?"_s, {chatId});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> ProjectRepository::renameSession(QString chatId, QString title) const
{
    const QString trimmed = title.trimmed();
    // Returns before any database work, so a blank rename neither writes nor fails.
    if (trimmed.isEmpty())
        co_return;
    auto job = [chatId, trimmed](Connection &c) {
        c.update(SessionsCompanion {.title = trimmed}, u"id = ?"_s, {chatId});
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> ProjectRepository::deleteSession(QString chatId) const
{
    auto job = [chatId](Connection &c) {
        // The settings go in the same transaction as the session row, so after a failure neither
        // is deleted without the other.
        c.transaction([&] {
            deleteChatSettings(c, chatId);
            c.deleteWhere(schema::sessions(), u"id = ?"_s, {chatId});
        });
    };
    co_await m_db.run(std::move(job));
}

QCoro::Task<> ProjectRepository::autoTitleIfDefault(QString chatId, QString firstMessage) const
{
    // Derived on the calling side; an empty title means every line was blank, and then no update
    // is sent.
    const QString title = deriveTitle(firstMessage);
    if (title.isEmpty())
        co_return;
    auto job = [chatId, title](Connection &c) {
        // The title is matched against defaultTitle, so a chat that was already renamed matches no
        // row and the update changes nothing.
        c.update(SessionsCompanion {.title = title}, u"id = ? AND title = ?"_s, {chatId, defaultTitle});
    };
    co_await m_db.run(std::move(job));
}

QString ProjectRepository::deriveTitle(const QString &text)
{
    static const QRegularExpression whiteSpace(u"\\s+"_s, QRegularExpression::UseUnicodePropertiesOption);
    constexpr qsizetype maxLength = 60;
    QString line;
    // Splits on "\n" only; trimmed() also removes a "\r" left by Windows line ends. If no line has
    // text, line ends as the last candidate, which is empty.
    for (const QString &candidate : text.split(u'\n')) {
        line = candidate.trimmed();
        if (!line.isEmpty())
            break;
    }
    // This replaces inner runs only, because trimmed() already dropped the outer ones; the Unicode
    // option also lets \s match non-ASCII spaces.
    line.replace(whiteSpace, u" "_s);
    if (line.size() <= maxLength)
        return line;
    // A 70-unit line keeps its first 59 units, loses a blank at the cut, then gains "…", so the
    // title is at most 60 units.
    return withoutTrailingSpace(headOf(line, maxLength - 1)) + u"…"_s;
}

} // namespace varnel
