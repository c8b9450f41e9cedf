// A database file that is there but cannot be used: the app's root says which file and why, offers
// to quit, never shows onboarding over it, and leaves the file and its folder exactly as they were.

#include "ui/view_items.h"
#include "ui/view_world.h"

#include "app/data_providers.h"
#include "data/app_database.h"
#include "data/schema.h"
#include "harness/async_helpers.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/appearance_model.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>
#include <iostream>
#include <sqlite3.h>
#include <unistd.h>

namespace {

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;

const QUrl damagedRootView(QStringLiteral("qrc:/qt/qml/Varnel/Main.qml"));

// Runs SQL on a file directly, as another program (or an earlier run of ours) would have.
void damagedDbExec(const QString &file, const QString &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A file of ours at version 5, in write-ahead-log mode, with enough settings to fill many pages.
void writeOwnDatabase(const QString &file)
{
    QStringList sql {QStringLiteral("PRAGMA journal_mode = WAL;")};
    for (const QString &statement : schema::creationStatements())
        sql << statement + QLatin1Char(';');
    for (int i = 0; i < 400; ++i) {
        sql << QStringLiteral("INSERT INTO settings VALUES ('key_%1', '%2', 100);")
                   .arg(i)
                   .arg(QString(300, QLatin1Char('a' + i % 26)));
    }
    sql << QStringLiteral("PRAGMA user_version = 5;");
    damagedDbExec(file, sql.join(QLatin1Char('\n')));
}

QByteArray damagedFileBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The names and sizes of the folder's files: SQLite's companions would show up here.
QStringList damagedFolderListing(const QString &folder)
{
    QStringList listing;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        listing << QStringLiteral("%1 %2").arg(info.fileName()).arg(info.size());
    return listing;
}

// Makes the folder one this process cannot write to: its permissions for a user, a read-only bind
// mount over itself for root (whom permissions do not stop). Undone when it goes.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(QString folder)
        : m_folder(std::move(folder))
    {
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (::geteuid() == 0) {
            m_mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), m_folder, m_folder}) == 0;
            if (m_mounted) {
                QProcess::execute(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), m_folder, m_folder});
            }
        }
    }
    ~ReadOnlyFolder()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_folder});
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // Whether this process really cannot write there.
    [[nodiscard]] bool holds() const
    {
        QFile probe(QDir(m_folder).filePath(QStringLiteral(".probe")));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
        return false;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

QString damagedHomeScreen(QQuickItem *root)
{
    auto *item = root->property("homeItem").value<QQuickItem *>();
    return item ? QString::fromUtf8(item->metaObject()->className()).section(QLatin1Char('_'), 0, 0)
                : QStringLiteral("<empty>");
}

TEST(DamagedDatabase, TheRootNamesTheFileAndTheReasonAndLeavesTheFileAlone)
{
    struct Case {
        const char *name;
        // Writes the file at the path given.
        std::function<void(const QString &file)> write;
        bool readOnlyFolder;
        // Part of the reason shown.
        QString reason;
    };
    const Case cases[] = {
        {"garbage bytes",
            [](const QString &file) {
                QByteArray bytes;
                for (int i = 0; i < 8192; ++i)
                    bytes.append(char((i * 131 + 7) % 251));
                writeFile(file, bytes);
            },
            false, QStringLiteral("The file is not a database.")},
        {"half a file",
            [](const QString &file) {
                writeOwnDatabase(file);
                const QByteArray whole = damagedFileBytes(file);
                ASSERT_GT(whole.size(), 16 * 4096);
                writeFile(file, whole.left(whole.size() / 2));
            },
            false, QStringLiteral("The file is cut short")},
        {"another program's database",
            [](const QString &file) {
                damagedDbExec(file,
                    QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                                   "INSERT INTO notes (body) VALUES ('keep me');"));
            },
            false, QStringLiteral("database of another program")},
        {"another program's database that has a version",
            [](const QString &file) {
                damagedDbExec(file,
                    QStringLiteral("CREATE TABLE projects (id TEXT PRIMARY KEY);"
                                   "PRAGMA user_version = 3;"));
            },
            false, QStringLiteral("it lacks the tables sessions, messages")},
        {"read-only folder", &writeOwnDatabase, true, QStringLiteral("cannot be written to")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString file;
        QByteArray before;
        QStringList listingBefore;
        std::unique_ptr<ReadOnlyFolder> readOnly;
        ViewWorld::Options options;
        options.storeAgents = false;
        options.waitForAgents = false;
        options.prepareSupport = [&](const QString &support) {
            const QString folder = QDir(support).filePath(QStringLiteral("nobra"));
            QDir().mkpath(folder);
            file = QDir(folder).filePath(QStringLiteral("nobra.sqlite"));
            c.write(file);
            before = damagedFileBytes(file);
            if (c.readOnlyFolder)
                readOnly = std::make_unique<ReadOnlyFolder>(folder);
            listingBefore = damagedFolderListing(folder);
        };
        {
            ViewWorld world(options);
            if (readOnly && !readOnly->holds()) {
                std::cout << "[  SKIPPED  ] " << c.name << ": this machine cannot make a folder read-only\n";
                readOnly.reset();
                continue;
            }
            ASSERT_FALSE(before.isEmpty());
            QmlWarnings warnings(world.engine());
            QQuickWindow window;
            window.resize(1280, 820);
            auto root = world.create(damagedRootView);
            auto *item = qobject_cast<QQuickItem *>(root.get());
            ASSERT_NE(item, nullptr);
            // Every screen the root is told to show on the way, so a flash of onboarding is caught too.
            AppearanceModel *appearance = world.bridge().appearance();
            QStringList decided {appearance->rootScreen()};
            QObject::connect(appearance, &AppearanceModel::changed, item, [&] {
                if (decided.last() != appearance->rootScreen())
                    decided << appearance->rootScreen();
            });
            const auto problemShown = [&] {
                return damagedHomeScreen(item) == QStringLiteral("DatabaseProblemScreen");
            };
            item->setParentItem(window.contentItem());
            item->setSize(QSizeF(1280, 820));
            window.show();
            ASSERT_TRUE(spinUntil(problemShown)) << damagedHomeScreen(item).toStdString();
            EXPECT_EQ(decided, (QStringList {QStringLiteral("blank"), QStringLiteral("database")}));
            ASSERT_TRUE(waitUntilStill(window));
            EXPECT_TRUE(shows(item, QStringLiteral("Your chats cannot be opened")));
            EXPECT_TRUE(shows(item, QDir::toNativeSeparators(file))) << "the file is named";
            EXPECT_TRUE(shows(item, c.reason)) << visibleTexts(item).join(u" | ").toStdString();

            // Quitting closes the window the way its close button does.
            click(findShown(item, QStringLiteral("quitButton")));
            EXPECT_TRUE(spinUntil([&] { return !window.isVisible(); }));
            EXPECT_EQ(warnings.take(), QStringList());
            item->setParentItem(nullptr);

            // Once the database has let go of the file, as at the end of the run.
            runTask(world.scope().read(databaseProvider)->close());
            EXPECT_EQ(damagedFileBytes(file), before) << "the file was written to";
            EXPECT_EQ(damagedFolderListing(QFileInfo(file).absolutePath()), listingBefore);
            readOnly.reset();
        }
    }
}

// The screen itself, in both themes and at both sizes, over a healthy database.
TEST(DamagedDatabase, TheScreenReadsWellInBothThemes)
{
    ViewWorld world;
    const QString file = QStringLiteral("/home/someone/.local/share/Varnel/Varnel/nobra/nobra.sqlite");
    const QStringList written = takeScreenshots(world,
        {.family = QStringLiteral("root"),
            .name = QStringLiteral("database-problem"),
            .qml = QUrl(QStringLiteral("qrc:/qt/qml/Varnel/DatabaseProblemScreen.qml")),
            .properties = {{QStringLiteral("file"), file},
                {QStringLiteral("reason"),
                    QStringLiteral("The file is cut short: it holds 40,960 of its 81,920 bytes.")}},
            .expectedTexts = {QStringLiteral("Your chats cannot be opened"), file, QStringLiteral("Quit")}});
    EXPECT_EQ(written.size(), 4);
}

} // namespace
