// The sidebar's lists over a real scope: each database change reaches the model as the one
// model signal it stands for (never a reset), under QAbstractItemModelTester.

#include "ui/view_world.h"

#include "app/chat/streaming_sessions.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "data/app_database.h"
#include "data/project_repository.h"
#include "harness/async_helpers.h"
#include "harness/qt_printers.h"
#include "ui/sidebar/chat_list_model.h"
#include "ui/sidebar/project_list_model.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using namespace testing_support;

namespace {

// What a model announced, one line per signal: "insert 0-1", "remove 2-2", "move 3->0",
// "change 1 title,open", "reset".
class SignalLog
{
public:
    // Every connection has m_context as its context object, so the lambdas are disconnected when
    // the log is destroyed, even while the model lives on.
    SignalLog(QAbstractItemModel &model, QHash<int, QByteArray> roleNames)
    {
        QObject::connect(
            &model, &QAbstractItemModel::rowsInserted, &m_context, [this](const QModelIndex &, int first, int last) {
                add(QStringLiteral("insert %1-%2").arg(first).arg(last));
            });
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved, &m_context, [this](const QModelIndex &, int first, int last) {
                add(QStringLiteral("remove %1-%2").arg(first).arg(last));
            });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
            [this](const QModelIndex &, int first, int, const QModelIndex &, int to) {
                // Only the first moved row and the destination row are logged, so moving row 2 to
                // the top reads "move 2->0".
                add(QStringLiteral("move %1->%2").arg(first).arg(to));
            });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { add(QStringLiteral("reset")); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
            [this, roleNames](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                QStringList names;
                // An empty roles list, which dataChanged uses for all roles, logs as "change N "
                // with nothing after the space.
                for (const int role : roles)
                    names.append(QString::fromUtf8(roleNames.value(role)));
                // One row logs as its number, a span as "from-to".
                const QString rows = from.row() == to.row() ? QString::number(from.row())
                                                            : QStringLiteral("%1-%2").arg(from.row()).arg(to.row());
                add(QStringLiteral("change %1 %2").arg(rows, names.join(QLatin1Char(','))));
            });
    }
    // Handing the lines over and clearing them lets each check see only the signals since the
    // previous take.
    QStringList take() { return std::exchange(m_lines, {}); }

private:
    void add(const QString &line) { m_lines.append(line); }

    // A bare object that exists only to own the connections; it dies with the log.
    QObject m_context;
    QStringList m_lines;
};

// Reads one role down column 0 as strings, so counts and flags compare as text such as "2".
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row, 0), role).toString());
    return values;
}

// A repository over the scope's database whose clock the test sets, so the chats' order is
// the test's; its writes reach the live queries like the app's own.
class SidebarListsTest : public testing::Test
{
protected:
    // m_database is built from m_world, and m_projects from m_database and m_now, so the members
    // must stay declared in this order: world, database, clock, repository.
    SidebarListsTest()
        : m_database(m_world.scope().read(databaseProvider))
        , m_projects(*m_database, [this] { return m_now; })
    { }

    Project addProject(const QString &name) { return runTask(m_projects.addProject(m_world.path(name))).project; }
    ChatSession createChat(const Project &project, qint64 at)
    {
        // The time set here becomes the new chat's time, which decides its place in the
        // newest-first chat list.
        m_now = at;
        return runTask(m_projects.createSession(project.id));
    }

    ViewWorld m_world;
    std::shared_ptr<AppDatabase> m_database;
    qint64 m_now = 1000;
    ProjectRepository m_projects;
};

TEST_F(SidebarListsTest, ProjectsFollowTheDatabaseRowByRow)
{
    ProjectListModel model;
    // In Fatal mode any breach of the model's consistency stops the test at once rather than only
    // being logged.
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    SignalLog log(model, model.roleNames());
    EXPECT_FALSE(model.ready()) << "nothing has arrived before the scope is set";
    model.setScope(&m_world.scope());
    ASSERT_TRUE(spinUntil([&] { return model.ready(); }));
    EXPECT_EQ(model.count(), 0);
    // The first, empty result announces nothing at all.
    EXPECT_EQ(log.take(), QStringList());

    const auto names = [&] {
        return column(model, ProjectListModel::NameRole);
    };
    const Project beta = addProject(QStringLiteral("beta"));
    ASSERT_TRUE(spinUntil([&] { return model.count() == 1; }));
    const Project alpha = addProject(QStringLiteral("Alpha"));
    ASSERT_TRUE(spinUntil([&] { return model.count() == 2; }));
    const Project gamma = addProject(QStringLiteral("gamma"));
    ASSERT_TRUE(spinUntil([&] { return model.count() == 3; }));
    EXPECT_EQ(names(), QStringList({"Alpha", "beta", "gamma"})) << "by name, letter case folded";
    // Each row arrives alone at its sorted place: beta at 0, then Alpha before it at 0, then gamma
    // after both at 2.
    EXPECT_EQ(log.take(), QStringList({"insert 0-0", "insert 0-0", "insert 2-2"}));
    EXPECT_EQ(column(model, ProjectListModel::FolderPathRole).at(1), beta.folderPath);

    model.toggleCollapsed(beta.id);
    EXPECT_TRUE(model.data(model.index(1), ProjectListModel::CollapsedRole).toBool());
    EXPECT_TRUE(model.isCollapsed(beta.id));
    model.toggleCollapsed(beta.id);
    EXPECT_FALSE(model.isCollapsed(beta.id));
    // Collapsing is the model's own state, changed at once with no wait, and announced as a
    // dataChanged of that one row and role.
    EXPECT_EQ(log.take(), QStringList({"change 1 collapsed", "change 1 collapsed"}));

    // A collapsed project stays collapsed while the list around it changes.
    model.toggleCollapsed(gamma.id);
    // Drops gamma's collapse signal so the next take holds only the removal.
    log.take();
    runTask(m_projects.removeProject(alpha.id));
    ASSERT_TRUE(spinUntil([&] { return model.count() == 2; }));
    EXPECT_EQ(log.take(), QStringList({"remove 0-0"}));
    EXPECT_EQ(names(), QStringList({"beta", "gamma"}));
    // gamma moved from row 2 to row 1 when Alpha went and is still collapsed, since collapse is
    // toggled by project id, not by row.
    EXPECT_TRUE(model.data(model.index(1), ProjectListModel::CollapsedRole).toBool());
    // projects() keeps the same order as the rows.
    EXPECT_EQ(model.projects().first().id, beta.id);
}

// The rows come with their chat counts from the first one, so the sidebar can size every project
// before its chats are read; counts that cannot be read leave the projects shown, with none.
TEST_F(SidebarListsTest, EachProjectComesWithItsChatCount)
{
    const Project api = addProject(QStringLiteral("api"));
    const Project web = addProject(QStringLiteral("web"));
    // Two chats for api and none for web, made before the model exists, so its first result
    // already carries the counts.
    createChat(api, 1000);
    createChat(api, 1001);
    ProjectListModel model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    SignalLog log(model, model.roleNames());
    model.setScope(&m_world.scope());
    ASSERT_TRUE(spinUntil([&] { return model.count() == 2; }));
    // api first with 2, web second with 0.
    EXPECT_EQ(column(model, ProjectListModel::ChatCountRole), QStringList({"2", "0"}));
    // Both rows come in a single insert, and only once their counts are known.
    EXPECT_EQ(log.take(), QStringList({"insert 0-1"})) << "no row is shown before its count";

    createChat(web, 1002);
    ASSERT_TRUE(spinUntil([&] { return column(model, ProjectListModel::ChatCountRole).at(1) == "1"; }));
    // A chat added to web changes only the count role of row 1; the row keeps its place.
    EXPECT_EQ(log.take(), QStringList({"change 1 chatCount"}));
}

TEST_F(SidebarListsTest, ProjectsAreShownWhenTheirChatsCannotBeCounted)
{
    addProject(QStringLiteral("api"));
    // Renaming the sessions table makes the count query fail while the projects table still reads.
    runTask(m_database->run([](Connection &c) { c.exec(QStringLiteral("ALTER TABLE sessions RENAME TO away")); }));
    ProjectListModel model;
    model.setScope(&m_world.scope());
    ASSERT_TRUE(spinUntil([&] { return model.count() == 1; }));
    EXPECT_TRUE(model.ready());
    EXPECT_EQ(model.errorText(), QString());
    // The count that failed shows as 0, with no error text.
    EXPECT_EQ(column(model, ProjectListModel::ChatCountRole), QStringList({"0"}));
}

// A failing query shows its error in place of the list, and the list comes back with the next
// good result.
TEST_F(SidebarListsTest, AFailedQueryShowsItsErrorUntilTheNextResult)
{
    addProject(QStringLiteral("api"));
    ProjectListModel model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    model.setScope(&m_world.scope());
    ASSERT_TRUE(spinUntil([&] { return model.count() == 1; }));

    // After the raw rename, tablesChanged for "projects" is emitted by hand so the watched project
    // query runs again against the renamed table.
    const auto renameTable = [&](const char *from, const char *to) {
        runTask(m_database->run([from, to](Connection &c) {
            c.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QLatin1String(from), QLatin1String(to)));
        }));
        Q_EMIT m_database->tablesChanged({QStringLiteral("projects")});
    };
    renameTable("projects", "projects_away");
    ASSERT_TRUE(spinUntil([&] { return !model.errorText().isEmpty(); }));
    EXPECT_TRUE(model.errorText().startsWith(QStringLiteral("Could not load projects: ")))
        << model.errorText().toStdString();
    EXPECT_FALSE(model.ready());
    // On error the rows are removed, not kept from the last good result.
    EXPECT_EQ(model.count(), 0);
    EXPECT_TRUE(model.projects().isEmpty()) << "New chat sees no project while the list is not shown";

    renameTable("projects_away", "projects");
    // Renaming back and announcing it again brings the row back, and ready returns with the error
    // cleared.
    ASSERT_TRUE(spinUntil([&] { return model.count() == 1; }));
    EXPECT_TRUE(model.ready());
    EXPECT_EQ(model.errorText(), QString());
}

TEST_F(SidebarListsTest, ChatsFollowTheDatabaseTheOpenChatAndTheRunningTurns)
{
    const Project project = addProject(QStringLiteral("api"));
    const Project other = addProject(QStringLiteral("web"));
    // Chats at times 100, 200 and 300, so newest-first gives third, second, first.
    const ChatSession first = createChat(project, 100);
    const ChatSession second = createChat(project, 200);
    const ChatSession third = createChat(project, 300);

    ChatListModel model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    SignalLog log(model, model.roleNames());
    model.setScope(&m_world.scope());
    // A scope alone is not enough: the model also needs a project id before it has a list.
    EXPECT_FALSE(model.ready()) << "no project yet";
    model.setProjectId(project.id);
    ASSERT_TRUE(spinUntil([&] { return model.ready(); }));
    const auto ids = [&] {
        return column(model, ChatListModel::ChatIdRole);
    };
    EXPECT_EQ(ids(), QStringList({third.id, second.id, first.id})) << "the most recently updated first";
    EXPECT_EQ(log.take(), QStringList({"insert 0-2"}));

    // A turn starting in the oldest chat moves it to the top.
    m_now = 400;
    // Touching first at time 400 makes it the newest; the model moves the row from 2 to 0 rather
    // than removing and inserting it.
    runTask(m_projects.touchSession(first.id, std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return ids().first() == first.id; }));
    EXPECT_EQ(log.take(), QStringList({"move 2->0"}));

    runTask(m_projects.renameSession(second.id, QStringLiteral("Release notes")));
    ASSERT_TRUE(spinUntil([&] { return column(model, ChatListModel::TitleRole).contains("Release notes"); }));
    // After the move the order is first, third, second, so second's rename is a change of row 2
    // only.
    EXPECT_EQ(log.take(), QStringList({"change 2 title"})) << "a rename keeps the chat's place";

    const auto workspace = m_world.scope().read(workspaceControllerProvider);
    workspace->openChat(third);
    workspace->openChat(second);
    // Opening third marks row 1; opening second clears row 1 and marks row 2, so two opens give
    // three changes.
    EXPECT_EQ(log.take(), QStringList({"change 1 open", "change 1 open", "change 2 open"}));
    // One character per row, "y" or "n", so "nny" reads rows 0 to 2.
    const auto flags = [&](ChatListModel::Role role) {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.append(model.data(model.index(row), role).toBool() ? QStringLiteral("y") : QStringLiteral("n"));
        return out.join(QString());
    };
    EXPECT_EQ(flags(ChatListModel::OpenRole), "nny");

    const auto streaming = m_world.scope().read(streamingSessionsProvider);
    // Running comes from the streaming sessions set, not the database, and the row is updated
    // before add returns, so no wait is needed.
    streaming->add(first.id);
    EXPECT_EQ(flags(ChatListModel::RunningRole), "ynn");
    streaming->remove(first.id);
    EXPECT_EQ(flags(ChatListModel::RunningRole), "nnn");
    EXPECT_EQ(log.take(), QStringList({"change 0 running", "change 0 running"}));

    // Another project's chats are not this list's.
    createChat(other, 500);
    // The watched lists have run their queries again.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(log.take(), QStringList());

    // Deleting third (row 1), then adding fourth at time 600, shows as one remove and one insert
    // at the top.
    runTask(m_projects.deleteSession(third.id));
    ASSERT_TRUE(spinUntil([&] { return model.count() == 2; }));
    const ChatSession fourth = createChat(project, 600);
    ASSERT_TRUE(spinUntil([&] { return model.count() == 3; }));
    EXPECT_EQ(ids(), QStringList({fourth.id, first.id, second.id}));
    EXPECT_EQ(log.take(), QStringList({"remove 1-1", "insert 0-0"}));
}

TEST_F(SidebarListsTest, AProjectWithoutChatsHasAnEmptyReadyList)
{
    const Project project = addProject(QStringLiteral("empty"));
    ChatListModel model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    model.setScope(&m_world.scope());
    model.setProjectId(project.id);
    // A project with no chats still becomes ready, with no rows and no error.
    ASSERT_TRUE(spinUntil([&] { return model.ready(); }));
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(model.errorText(), QString());
}

} // namespace
