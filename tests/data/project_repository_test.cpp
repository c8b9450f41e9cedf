// Projects and chats: adding folders, titles, the touch rules and the two
// watched lists.

#include "data/project_repository.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "data/transcript_repository.h"
#include "data_test_helpers.h"
#include "harness/async_helpers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using data_testing::rawQuery;
using data_testing::TempDatabase;
using platform::PathStyle;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

// The cases fix these rules. A text of only blank lines gives a null title. Every run of white
// space, a no-break space included, becomes one space. Past 60 UTF-16 units, the title is 59 units
// plus "…". Blanks left at the cut are trimmed before the ellipsis. A surrogate pair is kept or
// dropped whole. Traced: 58 "a" plus the smile plus "zz" is 62 units, and unit 59 would split the
// pair, so only 58 "a" remain. With 57 "a", units 58 and 59 are the whole pair, so it stays.
TEST(DeriveTitle, TakesTheFirstNonBlankLineCutToSixtyUnits)
{
    const QString sixty = QString(60, u'a');
    const QString smile = QString::fromUtf16(u"\U0001F600"); // two UTF-16 units
    struct Case {
        const char *name;
        QString text;
        QString title;
    };
    const std::vector<Case> cases {
        {"only blank lines", u"\n  \n\t\r\n"_s, QString()},
        {"blanks around, a second line", u"   fix the build  \r\nand more"_s, u"fix the build"_s},
        {"runs of white space inside", u"\n\nfix\t the   \u00a0build"_s, u"fix the build"_s},
        {"exactly sixty", sixty, sixty},
        {"sixty-one", sixty + u"b"_s, QString(59, u'a') + u"…"_s},
        {"trailing blank at the cut", QString(58, u'a') + u"  tail"_s, QString(58, u'a') + u"…"_s},
        {"a pair across the cut", QString(58, u'a') + smile + u"zz"_s, QString(58, u'a') + u"…"_s},
        {"a pair before the cut", QString(57, u'a') + smile + u"zzz"_s, QString(57, u'a') + smile + u"…"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectRepository::deriveTitle(c.text), c.title) << c.name;
}

// The clock reads the fixture's now on every call, so a test moves time by assigning to now
// between calls. The repository uses the Windows path rules.
struct ProjectRepositoryTest : ::testing::Test {
    TempDatabase t;
    qint64 now = 100;
    SecondsClock clock = [this] {
        return now;
    };
    ProjectRepository repo {*t.db, clock, PathStyle::windows};

    // The empty job is one round trip through the worker, so earlier writes have finished before a
    // second connection reads the file. An id with no row gives an empty string, because value(0)
    // of an empty list is empty.
    QString sessionTimes(const QString &id)
    {
        runTask(t.db->run([](Connection &) { }));
        return rawQuery(t.file(), u"SELECT title, created_at, updated_at FROM sessions WHERE id = '"_s + id + u"'"_s)
            .value(0);
    }
};

TEST_F(ProjectRepositoryTest, OneFolderWrittenTwoWaysIsOneProject)
{
    const AddedProject first = runTask(repo.addProject(u"C:/Users/ana/proj/"_s));
    EXPECT_TRUE(first.created);
    EXPECT_EQ(first.project.folderPath, u"C:\\Users\\ana\\proj"_s);
    EXPECT_EQ(first.project.name, u"proj"_s);
    // Only the fresh add is stamped: the expected rows below show the first project still at
    // 100|100 after being added again at 200.
    now = 200;
    const AddedProject again = runTask(repo.addProject(u"C:\\Users\\ana\\proj"_s));
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.project.id, first.project.id);
    // A bare drive is its own name, separator included.
    EXPECT_EQ(runTask(repo.addProject(u"D:\\"_s)).project.name, u"D:\\"_s);
    runTask(t.db->run([](Connection &) { }));
    // Rows are ordered by created_at, so the root added at 200 comes second.
    EXPECT_EQ(rawQuery(t.file(), u"SELECT folder_path, created_at, last_opened_at FROM projects ORDER BY created_at"_s),
        QStringList({u"C:\\Users\\ana\\proj|100|100"_s, u"D:\\|200|200"_s}));

    // Two adds issued together still make one project.
    auto a = repo.addProject(u"E:/x"_s);
    // Both adds are issued before either is awaited, so they race on the worker for the same
    // normalised folder.
    auto b = repo.addProject(u"E:\\x\\"_s);
    // The created flags must differ: exactly one add made the row and the other found it.
    EXPECT_NE(runTask(std::move(a)).created, runTask(std::move(b)).created);
}

TEST_F(ProjectRepositoryTest, NamesAreTheLastSegmentOrTheWholeRoot)
{
    struct Case {
        PathStyle style;
        QString path;
        QString folderPath;
        QString name;
    };
    const std::vector<Case> cases {
        {PathStyle::windows, u"C:/Users/ana/My Proj/./x/../"_s, u"C:\\Users\\ana\\My Proj"_s, u"My Proj"_s},
        {PathStyle::windows, u"D:/"_s, u"D:\\"_s, u"D:\\"_s},
        {PathStyle::windows, u"//server/share/"_s, u"\\\\server\\share"_s, u"\\\\server\\share"_s},
        {PathStyle::posix, u"/home//ana/proj/"_s, u"/home/ana/proj"_s, u"proj"_s},
        {PathStyle::posix, u"/"_s, u"/"_s, u"/"_s},
    };
    for (const Case &c : cases) {
        // A repository per path style, all over the one database, so each case adds its own
        // project to the same table.
        const ProjectRepository styled(*t.db, clock, c.style);
        const Project project = runTask(styled.addProject(c.path)).project;
        EXPECT_EQ(project.folderPath, c.folderPath) << c.path.toStdString();
        EXPECT_EQ(project.name, c.name) << c.path.toStdString();
    }
}

// Setting providers and renaming leave updated_at alone. Only a touch and a message move a chat in
// the list.
TEST_F(ProjectRepositoryTest, ChatsMoveOnlyOnTouchAndMessages)
{
    const Project project = runTask(repo.addProject(u"C:/p"_s)).project;
    const ChatSession chat = runTask(repo.createSession(project.id));
    EXPECT_EQ(chat.title, u"New chat"_s);
    EXPECT_EQ(chat.activeProviderId, std::nullopt);
    EXPECT_EQ(sessionTimes(chat.id), u"New chat|100|100"_s);

    now = 200;
    runTask(repo.setActiveProvider(chat.id, u"claude"_s));
    runTask(repo.setPinnedProvider(chat.id, u"codex"_s));
    // The blank rename is followed by a padded one. The stored title "Plan" shows the padding is
    // trimmed.
    runTask(repo.renameSession(chat.id, u"   "_s));
    runTask(repo.renameSession(chat.id, u"  Plan  "_s));
    EXPECT_EQ(sessionTimes(chat.id), u"Plan|100|100"_s);
    auto session = runTask(repo.getSession(chat.id));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->activeProviderId, u"claude"_s);
    EXPECT_EQ(session->pinnedProviderId, u"codex"_s);

    // A touch with no provider sets updated_at to the clock's 200 and also clears the active
    // provider.
    runTask(repo.touchSession(chat.id, std::nullopt));
    EXPECT_EQ(sessionTimes(chat.id), u"Plan|100|200"_s);
    EXPECT_EQ(runTask(repo.getSession(chat.id))->activeProviderId, std::nullopt);
    runTask(repo.setPinnedProvider(chat.id, std::nullopt));
    EXPECT_EQ(runTask(repo.getSession(chat.id))->pinnedProviderId, std::nullopt);

    now = 300;
    // A project touch changes last_opened_at only; created_at stays 100.
    runTask(repo.touchProject(project.id));
    runTask(t.db->run([](Connection &) { }));
    EXPECT_EQ(rawQuery(t.file(), u"SELECT created_at, last_opened_at FROM projects"_s), QStringList {u"100|300"_s});
    // Unknown ids give an empty optional rather than an error.
    EXPECT_EQ(runTask(repo.getSession(u"nope"_s)), std::nullopt);
    EXPECT_EQ(runTask(repo.getProject(u"nope"_s)), std::nullopt);
}

// The default title is matched by its text, not by whether the chat was ever renamed. A chat
// renamed back to "New chat" is auto-titled like an untouched one.
TEST_F(ProjectRepositoryTest, AutoTitleReplacesOnlyTheDefaultTitle)
{
    const Project project = runTask(repo.addProject(u"C:/p"_s)).project;
    const ChatSession untouched = runTask(repo.createSession(project.id));
    const ChatSession renamed = runTask(repo.createSession(project.id));
    const ChatSession renamedToDefault = runTask(repo.createSession(project.id));
    runTask(repo.renameSession(renamed.id, u"Mine"_s));
    runTask(repo.renameSession(renamedToDefault.id, u"Mine"_s));
    runTask(repo.renameSession(renamedToDefault.id, u"New chat"_s));
    for (const ChatSession &chat : {untouched, renamed, renamedToDefault})
        runTask(repo.autoTitleIfDefault(chat.id, u"\n  Fix   the tests\nplease"_s));
    // The title is no longer the default here, so this blank text must leave "Fix the tests" in
    // place.
    runTask(repo.autoTitleIfDefault(untouched.id, u" \n "_s));
    EXPECT_EQ(runTask(repo.getSession(untouched.id))->title, u"Fix the tests"_s);
    EXPECT_EQ(runTask(repo.getSession(renamed.id))->title, u"Mine"_s);
    EXPECT_EQ(runTask(repo.getSession(renamedToDefault.id))->title, u"Fix the tests"_s);
}

// SQLite's extended foreign key code reaches the caller as a DbError. ADD_FAILURE catches the case
// of no throw.
TEST_F(ProjectRepositoryTest, ErrorsReachTheCaller)
{
    try {
        runTask(repo.createSession(u"no such project"_s));
        ADD_FAILURE() << "created";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_FOREIGNKEY);
    }
}

TEST_F(ProjectRepositoryTest, WatchedListsFollowTheirTables)
{
    QList<QList<Project>> projects;
    // Each run of the watched query appends its list. The first entry comes from the initial run,
    // before any write.
    auto projectsWatch = repo.watchProjects([&](QList<Project> list) { projects << list; });
    ASSERT_TRUE(spinUntil([&] { return projects.size() == 1; }));
    EXPECT_TRUE(projects.last().isEmpty());

    const Project beta = runTask(repo.addProject(u"C:/beta"_s)).project;
    const Project alpha = runTask(repo.addProject(u"C:/Alpha"_s)).project;
    ASSERT_TRUE(spinUntil([&] { return projects.last().size() == 2; }));
    EXPECT_EQ(projects.last()[0].id, alpha.id); // by name, ASCII case folded

    QList<QList<ChatSession>> sessions;
    auto sessionsWatch = repo.watchSessions(beta.id, [&](QList<ChatSession> list) { sessions << list; });
    // The fixture clock is still 100 here, so the older chat is created at 100 and the newer at
    // 101.
    const ChatSession older = runTask(repo.createSession(beta.id));
    now = 101;
    const ChatSession newer = runTask(repo.createSession(beta.id));
    // The touch at 101 gives the older chat the same updated_at as the newer. The order then rests
    // on created_at, newest first.
    runTask(repo.touchSession(older.id, u"claude"_s));
    // Both updated in the same second: the later-created first.
    auto touched = [&] {
        return !sessions.isEmpty() && sessions.last().size() == 2
            && (sessions.last()[0].activeProviderId || sessions.last()[1].activeProviderId);
    };
    ASSERT_TRUE(spinUntil(touched));
    EXPECT_EQ(sessions.last()[0].id, newer.id);

    // A message moves its chat to the top.
    now = 150;
    // The transcript repository shares the database and clock, so its write announces the messages
    // change that the chat watch reacts to.
    const TranscriptRepository transcript(*t.db, clock);
    runTask(transcript.insertMessage(
        {.content = u"hi"_s, .id = u"m1"_s, .role = MessageRole::user, .sessionId = older.id}));
    // The message stamped at 150 lifts the older chat above the newer one at 101.
    ASSERT_TRUE(spinUntil([&] { return sessions.last()[0].id == older.id; }));

    // Deleting the project empties the chat list through the cascade.
    runTask(repo.removeProject(beta.id));
    // The project watch drops to the one project left, alpha.
    ASSERT_TRUE(spinUntil([&] { return sessions.last().isEmpty() && projects.last().size() == 1; }));
    EXPECT_EQ(runTask(repo.listSessions(beta.id)).size(), 0);
}

// Usage totals live in settings, one key per chat and agent. Deleting a chat removes exactly its
// keys, and removing a project removes those of each of its chats.
TEST_F(ProjectRepositoryTest, ADeletedChatTakesItsUsageTotalsWithIt)
{
    const Project work = runTask(repo.addProject(u"C:/work"_s)).project;
    const Project other = runTask(repo.addProject(u"C:/other"_s)).project;
    const ChatSession deleted = runTask(repo.createSession(work.id));
    const ChatSession sibling = runTask(repo.createSession(work.id));
    const ChatSession elsewhere = runTask(repo.createSession(other.id));
    const SettingsRepository settings(*t.db, clock);
    const QString totals = uR"({"inputTokens":10,"outputTokens":2})"_s;
    for (const ChatSession &chat : {deleted, sibling, elsewhere}) {
        for (const QString &agent : {u"claude"_s, u"codex"_s})
            runTask(settings.setString(settings_keys::agentSessionUsageKey(chat.id, agent), totals));
    }
    // Keys that only look alike, and a setting of the application's own.
    const QStringList bystanders {settings_keys::agentSessionUsageKey(deleted.id + u"0"_s, u"claude"_s),
        u"agent_session_usage_"_s + deleted.id + u":claude"_s, u"last_session_id"_s};
    for (const QString &key : bystanders)
        runTask(settings.setString(key, deleted.id));

    // A round trip first, then a sorted listing, so the comparison ignores row order.
    const auto keys = [&] {
        runTask(t.db->run([](Connection &) { }));
        QStringList found = rawQuery(t.file(), u"SELECT key FROM settings ORDER BY key"_s);
        found.sort();
        return found;
    };
    const auto usageKeysOf = [](const ChatSession &chat) {
        return QStringList {settings_keys::agentSessionUsageKey(chat.id, u"claude"_s),
            settings_keys::agentSessionUsageKey(chat.id, u"codex"_s)};
    };
    const auto sorted = [](QStringList list) {
        list.sort();
        return list;
    };

    runTask(repo.deleteSession(deleted.id));
    // Only the deleted chat's two keys are gone; its sibling and the other project's chat keep
    // theirs.
    EXPECT_EQ(keys(), sorted(bystanders + usageKeysOf(sibling) + usageKeysOf(elsewhere)));

    // A project takes those of every chat it had.
    runTask(repo.removeProject(work.id));
    // The sibling's keys go with the project. The chat in the other project is untouched.
    EXPECT_EQ(keys(), sorted(bystanders + usageKeysOf(elsewhere)));
    EXPECT_TRUE(runTask(repo.listSessions(work.id)).isEmpty());
}

} // namespace
