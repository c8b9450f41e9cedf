// Closing the window while a huge reply streams into its live row: the window and its views go at
// the request, the clean-up ends within the bound that the stop of the running chats has, and the
// reply is kept as far as it had come.

#include "ui/view_world.h"

#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "data/project_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"
#include "ui/shell/window_close.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;
using namespace std::chrono_literals;

// The stored replies' lengths, read from the file once the app has let go of it.
QList<qint64> storedReplyLengths(const QString &file)
{
    QList<qint64> lengths;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        sqlite3_close(db);
        return lengths;
    }
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT length(content) FROM messages WHERE role = 'assistant'", -1, &stmt, nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
        lengths << sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return lengths;
}

TEST(WindowClose, AHugeReplyClosedMidStreamEndsWithinTheBoundAndIsKept)
{
    ViewWorld world;
    // 200 MB of reply, then an agent that would go on working.
    const QByteArray line(99, 'x');
    world.setAgentScript("repeat 2000000 " + line + "\nsleep 600000\n");
    const QString folder = world.path(QStringLiteral("project"));
    const auto projects = world.scope().read(projectRepositoryProvider);
    const auto added = runTask(projects->addProject(folder));
    const QString chatId = runTask(projects->createSession(added.project.id)).id;

    QQuickWindow window;
    window.resize(1280, 820);
    std::unique_ptr<QObject> created = world.create(
        QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/MessageListPage.qml")), {{"chatId", chatId}});
    QPointer<QQuickItem> page = qobject_cast<QQuickItem *>(created.get());
    ASSERT_NE(page, nullptr);
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(1280, 820));
    window.show();

    auto chat = world.scope().watch(chatControllerProvider, chatId);
    ASSERT_TRUE(spinUntil([&] { return !chat->state().isLoading; }));
    spawn(chat->sendMessage(QStringLiteral("Print the whole build log")));
    // Well into the reply, the live row showing megabytes, the agent still writing.
    constexpr qsizetype midStream = 1'000'000;
    ASSERT_TRUE(spinUntil([&] { return chat->streamingReply().size() >= midStream; }, 120s))
        << "the reply reached " << chat->streamingReply().size();
    ASSERT_TRUE(chat->state().isStreaming);
    const qsizetype shownAtClose = chat->streamingReply().size();

    bool answered = false;
    // The close owns the views from here, as it does the app's.
    created.release();
    WindowClose close(world.scope(), &window, page, [&] { answered = true; });
    QElapsedTimer took;
    took.start();
    close.request();
    EXPECT_FALSE(window.isVisible()) << "the window goes at the request";
    EXPECT_FALSE(close.answered()) << "before the clean-up has ended";
    ASSERT_TRUE(spinUntil([&] { return answered; }, 60s));
    EXPECT_LT(took.elapsed(), 5000) << "closing took " << took.elapsed() << " ms";
    // What the event loop does once the request's own event is over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull()) << "the views are gone";

    const QString file = QDir(world.folder()).filePath(QStringLiteral("support/nobra/nobra.sqlite"));
    const QList<qint64> stored = storedReplyLengths(file);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_GE(stored.first(), shownAtClose) << "the reply is kept as far as it was shown";
}

} // namespace
