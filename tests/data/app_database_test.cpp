// The database worker: lazy opening, order, threads, close, failures of the opening, the
// generic writes with their validation, and the watched queries.

#include "data/agent_session.h"
#include "data/app_setting.h"
#include "data/live_query.h"
#include "data/message_row.h"
#include "data/session_row.h"
#include "data/usage_record.h"
#include "data_test_helpers.h"
#include "harness/async_helpers.h"
#include "harness/process_helpers.h"
#include "harness/qt_printers.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using data_testing::rawExec;
using data_testing::rawQuery;
using data_testing::TempDatabase;
using testing_support::letQueuedCallsRun;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

TEST(AppDatabase, TouchesNothingUntilTheFirstStatementAndOpensOnce)
{
    TempDatabase t;
    // Whatever the database had put off to the event loop has run by then.
    ASSERT_TRUE(letQueuedCallsRun());
    EXPECT_FALSE(QFile::exists(t.file()));
    EXPECT_EQ(t.folderLookups, 0);

    // Two statements issued before the opening both wait for the one opening and run in order.
    std::vector<int> order;
    auto first = t.db->run([&](Connection &) { order.push_back(1); });
    auto second = t.db->run([&](Connection &) {
        order.push_back(2);
        return 7;
    });
    runTask(std::move(first));
    EXPECT_EQ(runTask(std::move(second)), 7);
    EXPECT_EQ(order, (std::vector<int> {1, 2}));
    EXPECT_EQ(t.folderLookups, 1);
    EXPECT_TRUE(QFile::exists(t.file()));
}

TEST(AppDatabase, RunsJobsOnItsWorkerAndResumesOnTheCallersThread)
{
    TempDatabase t;
    QThread *const caller = QThread::currentThread();
    auto check = [&]() -> QCoro::Task<std::pair<QThread *, QThread *>> {
        auto job = [](Connection &) {
            return QThread::currentThread();
        };
        QThread *worker = co_await t.db->run(std::move(job));
        co_return std::pair(worker, QThread::currentThread());
    };
    const auto [worker, resumed] = runTask(check());
    EXPECT_NE(worker, caller);
    EXPECT_EQ(resumed, caller);
}

TEST(AppDatabase, CloseLetsEarlierStatementsRunAndFailsLaterOnes)
{
    TempDatabase t;
    auto before = t.db->run([](Connection &c) {
        c.exec(u"INSERT INTO settings VALUES ('k', 'v', 1)"_s);
        return 1;
    });
    auto closing = t.db->close();
    EXPECT_EQ(runTask(std::move(before)), 1);
    runTask(std::move(closing));
    EXPECT_TRUE(t.db->isClosed());
    try {
        runTask(t.db->run([](Connection &) { return 1; }));
        ADD_FAILURE() << "a statement after close ran";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code(), SQLITE_MISUSE);
    }
    EXPECT_EQ(rawQuery(t.file(), u"SELECT value FROM settings"_s), QStringList {u"v"_s});
}

// Awaits the statement and notes, under its name, that its caller resumed (a failure too).
template<typename T>
QCoro::Task<> noteResumed(QCoro::Task<T> statement, QString name, std::shared_ptr<QStringList> resumed)
{
    try {
        co_await std::move(statement);
    } catch (const DbError &) {
        name += u" (failed)"_s;
    }
    resumed->append(name);
}

TEST(AppDatabase, TwoWritesAndAReadIssuedBackToBackResumeInThatOrderAndTheReadSeesBoth)
{
    TempDatabase t;
    runTask(t.db->run([](Connection &) { }));
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        auto resumed = std::make_shared<QStringList>();
        auto seen = std::make_shared<QStringList>();
        const QString a = u"a%1"_s.arg(round);
        const QString b = u"b%1"_s.arg(round);
        auto first = noteResumed(
            t.db->run([a](Connection &c) { c.execute(u"INSERT INTO settings VALUES (?, 'x', 1)"_s, {a}); }),
            u"write a"_s, resumed);
        auto second = noteResumed(
            t.db->run([b](Connection &c) { c.execute(u"INSERT INTO settings VALUES (?, 'y', 1)"_s, {b}); }),
            u"write b"_s, resumed);
        auto read = noteResumed(t.db->run([seen, a, b](Connection &c) {
            for (const ResultRow &row : c.query(u"SELECT key FROM settings WHERE key IN (?, ?) ORDER BY key"_s, {a, b}))
                seen->append(row.text(0));
        }),
            u"read"_s, resumed);
        ASSERT_TRUE(spinUntil([&] { return resumed->size() == 3; }));
        EXPECT_EQ(*resumed, (QStringList {u"write a"_s, u"write b"_s, u"read"_s}));
        EXPECT_EQ(*seen, (QStringList {a, b}));
    }
}

TEST(AppDatabase, AStatementThatFailsAtOnceStillResumesAfterTheOnesIssuedBeforeIt)
{
    TempDatabase t;
    runTask(t.db->run([](Connection &) { }));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto resumed = std::make_shared<QStringList>();
    auto slow = noteResumed(t.db->run([released](Connection &c) {
        released.wait();
        c.exec(u"INSERT INTO settings VALUES ('k', 'v', 1)"_s);
    }),
        u"write"_s, resumed);
    auto closing = noteResumed(t.db->close(), u"close"_s, resumed);
    // Issued after the close: it fails without running, but only after what came before it.
    auto late = noteResumed(t.db->run([](Connection &) { }), u"late"_s, resumed);
    EXPECT_TRUE(resumed->isEmpty());
    release.set_value();
    ASSERT_TRUE(spinUntil([&] { return resumed->size() == 3; }));
    EXPECT_EQ(*resumed, (QStringList {u"write"_s, u"close"_s, u"late (failed)"_s}));

    // Once the worker has ended, a statement fails at once, and still through the event loop.
    auto after = noteResumed(t.db->run([](Connection &) { }), u"after"_s, resumed);
    EXPECT_EQ(resumed->size(), 3);
    ASSERT_TRUE(spinUntil([&] { return resumed->size() == 4; }));
    EXPECT_EQ(resumed->back(), u"after (failed)"_s);
}

TEST(AppDatabase, DestroyingItFailsQueuedStatementsInsteadOfLeavingThemHanging)
{
    TempDatabase t;
    auto state = std::make_shared<int>(0); // 1 ran, 2 failed
    auto watch = [](QCoro::Task<int> task, std::shared_ptr<int> s) -> QCoro::Task<> {
        try {
            co_await std::move(task);
            *s = 1;
        } catch (const DbError &) {
            *s = 2;
        }
    };
    auto slow = t.db->run([](Connection &) {
        QThread::msleep(100);
        return 0;
    });
    auto queued = watch(t.db->run([](Connection &) { return 0; }), state);
    t.db.reset();
    EXPECT_TRUE(spinUntil([&] { return *state != 0; }));
    EXPECT_EQ(*state, 2);
}

// The caller looks for a statement's end only for a moment before its event loop sleeps: while a
// statement runs long, the caller's loop goes to sleep and wakes for the rest of its work (here a
// timer) instead of looking for the end until it comes.
TEST(AppDatabase, ALongStatementLeavesTheCallersThreadFree)
{
    TempDatabase t;
    runTask(t.db->run([](Connection &) { }));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The bound only ends the statement should the test fail before it releases it.
    auto slow = t.db->run([released](Connection &) { released.wait_for(std::chrono::seconds(5)); });
    bool slept = false;
    int ticks = 0;
    QObject watching;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &watching,
        [&slept] { slept = true; });
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ticks += slept ? 1 : 0; });
    timer.start();
    // Woken from a sleep the loop went into while the statement ran.
    EXPECT_TRUE(spinUntil([&] { return ticks >= 1; }, std::chrono::seconds(4))) << ticks << " ticks";
    release.set_value();
    runTask(std::move(slow));
}

TEST(AppDatabase, AnOpeningThatCannotCreateTheFolderFailsEveryStatement)
{
    TempDatabase t;
    // A file where the `nobra` folder has to go.
    QFile blocker(t.dir.filePath(u"nobra"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runTask(t.db->run([](Connection &) { return 1; }));
            ADD_FAILURE() << "opened";
        } catch (const DbError &e) {
            EXPECT_EQ(e.code(), SQLITE_CANTOPEN);
        }
    }
    EXPECT_EQ(t.folderLookups, 1);
}

QByteArray fileBytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An existing file the app cannot use is said as such, in the user's words, and never written to;
// one it can use (a new, an empty or an old file of its own) opens as before.
TEST(AppDatabase, AnExistingFileItCannotUseIsToldAndLeftAlone)
{
    struct Case {
        const char *name;
        std::function<void(const QString &file)> write;
        // The reason told, or null when the file opens.
        const char *reason;
    };
    const auto writeBytes = [](const QString &file, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const Case cases[] = {
        {"no file yet", [](const QString &) {}, nullptr},
        {"an empty file", [&](const QString &file) { writeBytes(file, {}); }, nullptr},
        {"an old file of ours", [](const QString &file) { data_testing::writeOldFile(file, 2); }, nullptr},
        {"garbage", [&](const QString &file) { writeBytes(file, QByteArray(5000, '\x17')); },
            "The file is not a database."},
        {"a header and garbage",
            [&](const QString &file) { writeBytes(file, QByteArray("SQLite format 3\0", 16) + QByteArray(4000, 'z')); },
            "The file is not a database."},
        {"half a file",
            [&](const QString &file) {
                data_testing::writeOldFile(file, 5);
                rawExec(file,
                    u"CREATE TABLE padding AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) SELECT i, hex(randomblob(100)) AS b FROM n; DROP TABLE padding; PRAGMA wal_checkpoint(TRUNCATE);"_s);
                const QByteArray whole = fileBytesOf(file);
                writeBytes(file, whole.left(whole.size() / 2));
            },
            "The file is cut short: it holds "},
        {"another program's file",
            [](const QString &file) {
                rawExec(file, u"CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('mine');"_s);
            },
            "The file is a database of another program: it holds tables but no version of this app's."},
        {"another program's file with a version",
            [](const QString &file) { rawExec(file, u"CREATE TABLE projects (id TEXT); PRAGMA user_version = 4;"_s); },
            "The file is not this app's database: it lacks the tables sessions, messages, tool_outputs, cooldowns, "
            "settings, rolling_summaries."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase t;
        c.write(t.file());
        const QByteArray before = fileBytesOf(t.file());
        try {
            runTask(t.db->run([](Connection &connection) { connection.exec(u"SELECT * FROM settings"_s); }));
            EXPECT_EQ(c.reason, nullptr) << "opened";
            EXPECT_FALSE(t.db->unreadable());
        } catch (const DbError &e) {
            ASSERT_NE(c.reason, nullptr) << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.reason))) << e.message().toStdString();
            const auto unreadable = t.db->unreadable();
            ASSERT_TRUE(unreadable);
            EXPECT_EQ(unreadable->file, t.file());
            EXPECT_EQ(unreadable->reason, e.message());
        }
        runTask(t.db->close());
        if (c.reason) {
            EXPECT_EQ(fileBytesOf(t.file()), before) << "the file was written to";
            EXPECT_EQ(QDir(QFileInfo(t.file()).absolutePath()).entryList(QDir::Files), QStringList {u"nobra.sqlite"_s});
        }
    }
}

TEST(AppDatabase, AWriteWaitsWhileAnotherInstanceHoldsTheFile)
{
    TempDatabase t;
    runTask(t.db->run([](Connection &) { }));
    // A second instance of the app takes the write lock and keeps it until this one's write has
    // tried and is waiting for it: the worker thread asleep once the write began. (Without the
    // wait the write fails at once, the worker never sleeps, and the lock goes after a while.)
    std::promise<void> locked;
    std::promise<pid_t> writing;
    std::atomic<bool> released {false};
    std::thread other([file = t.file().toUtf8(), &locked, writer = writing.get_future(), &released]() mutable {
        sqlite3 *db = nullptr;
        sqlite3_open(file.constData(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        locked.set_value();
        const pid_t worker = writer.get();
        (void)testing_support::threadFallsAsleep(worker, std::chrono::seconds(10));
        released = true;
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    locked.get_future().wait();
    bool afterTheRelease = false;
    EXPECT_NO_THROW(runTask(t.db->run([&](Connection &c) {
        writing.set_value(pid_t(::syscall(SYS_gettid)));
        c.exec(u"INSERT INTO settings (key, value, updated_at) VALUES ('probe', 'x', 0)"_s);
        afterTheRelease = released;
    })));
    EXPECT_TRUE(afterTheRelease) << "the write went through while the other instance held the lock";
    other.join();
    EXPECT_EQ(rawQuery(t.file(), u"SELECT value FROM settings WHERE key = 'probe'"_s), QStringList {u"x"_s});
}

TEST(AppDatabase, ATransactionThatThrowsLeavesNothingAndAnnouncesNothing)
{
    TempDatabase t;
    int announcements = 0;
    QObject::connect(t.db.get(), &AppDatabase::tablesChanged, [&] { ++announcements; });
    EXPECT_THROW(runTask(t.db->run([](Connection &c) {
        c.transaction([&] {
            c.insert(AppSettingsCompanion::insert(u"k"_s, u"v"_s, 1));
            throw DbError(0, u"stop"_s);
        });
    })),
        DbError);
    // An announcement is queued before the job's answer; and anything queued after it has run too.
    ASSERT_TRUE(letQueuedCallsRun());
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(runTask(t.db->run([](Connection &c) { return c.query(u"SELECT * FROM settings"_s).size(); })), 0u);
}

// Commits of the write-ahead log wait for the disk only where the write must outlast a crash of
// the system; the setting comes back after a durable write, also one that failed.
TEST(AppDatabase, OnlyDurableWritesWaitForTheDisk)
{
    TempDatabase t;
    const auto synchronous = [](Connection &c) {
        return c.queryOne(u"PRAGMA synchronous"_s)->integer(0);
    };
    constexpr qint64 normal = 1;
    constexpr qint64 full = 2;
    EXPECT_EQ(
        runTask(t.db->run([&](Connection &c) { return c.queryOne(u"PRAGMA journal_mode"_s)->text(0); })), u"wal"_s);
    EXPECT_EQ(runTask(t.db->run(synchronous)), normal);
    EXPECT_EQ(runTask(t.db->run([&](Connection &c) { return c.durably([&] { return synchronous(c); }); })), full);
    EXPECT_EQ(runTask(t.db->run(synchronous)), normal);
    EXPECT_THROW(runTask(t.db->run([](Connection &c) {
        c.durably([&] {
            c.transaction([&] {
                c.insert(AppSettingsCompanion::insert(u"k"_s, u"v"_s, 1));
                throw DbError(0, u"stop"_s);
            });
        });
    })),
        DbError);
    EXPECT_EQ(runTask(t.db->run(synchronous)), normal);
}

// Texts are bound in place: several in one statement, long ones and ones beyond ASCII all arrive whole.
TEST(AppDatabase, BoundTextsArriveWhole)
{
    TempDatabase t;
    const QString longText = QString(3'000'000, u'é') + u"🙂 end"_s;
    runTask(t.db->run([&](Connection &c) {
        c.insert(AppSettingsCompanion::insert(u"long"_s, longText, 1));
        c.insert(AppSettingsCompanion::insert(u"short"_s, u"ß"_s, 2));
    }));
    const auto rows = runTask(t.db->run([](Connection &c) {
        return c.query(u"SELECT value FROM settings WHERE key IN (?, ?) ORDER BY key"_s, {u"long"_s, u"short"_s});
    }));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text(0), longText);
    EXPECT_EQ(rows[1].text(0), u"ß"_s);
}

} // namespace
