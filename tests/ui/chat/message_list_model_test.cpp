// The message list's rows against a real chat controller over a temporary database: newest first,
// keyed by id, changed row by row (older pages, new messages, the live reply) and never reset.

#include "ui/chat/message_list_model.h"

#include "app/chat/reply_text.h"
#include "ui/chat/live_reply_feed.h"

#include "app/chat/chat_controller_helpers.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"
#include "ui/chat/message_rows.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace varnel;
using namespace chat_testing;
using testing_support::runTask;
using testing_support::spinUntil;
using namespace Qt::StringLiterals;

// Every change the model announced, as the list view would see it.
struct ModelLog {
    // One announcement: the first and last row it spanned and, for dataChanged only, the roles it
    // named. Inserts and removals always leave roles empty.
    struct Change {
        int first;
        int last;
        QList<int> roles;
    };
    // Each list keeps the signals in the order they came. A test can then check a sequence, such
    // as the spinner row's insert coming before the page's.
    QList<Change> inserted;
    QList<Change> removed;
    QList<Change> changed;
    // Counts modelReset. The tests expect it to stay zero, because a reset drops every delegate
    // the view has made, where row signals touch only the rows named.
    int resets = 0;

    // The connections have no context object, so they live as long as the model. Call this once
    // per model: a second call would log each change twice.
    void watch(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
            [this](const QModelIndex &, int first, int last) { inserted.append({first, last, {}}); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
            [this](const QModelIndex &, int first, int last) { removed.append({first, last, {}}); });
        // The roles list is what the model passed. An empty list means every role, so comparing it
        // to a one-role list also catches a change that named no roles.
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                changed.append({from.row(), to.row(), roles});
            });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    // Empties the log but keeps the connections. Tests call it after their setup so the checks see
    // only the step under test.
    void clear()
    {
        inserted.clear();
        removed.clear();
        changed.clear();
        resets = 0;
    }
};

// Builds on ChatFixture, whose createChat, open, transcript, sendAndWaitForRun, waitIdle and
// initGitRepo the tests below use.
class MessageListModelTest : public ChatFixture
{
protected:
    // Stores count messages with ids m<from> upward, each run to completion before the next. Odd
    // numbers are user messages with no agent; even numbers are assistant replies under the
    // built-in "claude" id. With from 1 and count 4: m1 user, m2 assistant, m3 user, m4 assistant.
    void addMessages(const QString &chatId, int count, int from = 1)
    {
        for (int i = from; i < from + count; ++i) {
            runTask(transcript()->insertMessage({.content = QStringLiteral("message %1").arg(i),
                .id = QStringLiteral("m%1").arg(i),
                .role = i % 2 ? MessageRole::user : MessageRole::assistant,
                .sessionId = chatId,
                .providerId = i % 2 ? std::nullopt : std::optional<QString>(QStringLiteral("claude"))}));
        }
    }

    // Opens the chat and shows it in a model that a tester checks after every change.
    void show(const QString &chatId)
    {
        m_chat = open(chatId);
        m_model = std::make_unique<MessageListModel>();
        // The tester is made before setController, so it checks the first fill as well as every
        // later change. Fatal mode aborts the test at the first broken model rule.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The log is connected only after this, so the rows of the first fill are never logged.
        // Tests see only the changes that come later.
        m_model->setController(m_chat.get().get());
        m_log.watch(*m_model);
    }

    // Reads one role of one row through index() and data(), as the view does.
    [[nodiscard]] QVariant at(int row, MessageListModel::Role role) const
    {
        return m_model->data(m_model->index(row), role);
    }
    // Top to bottom in model order, so the first id is the newest message.
    [[nodiscard]] QStringList ids() const
    {
        QStringList out;
        for (int row = 0; row < m_model->rowCount(); ++row)
            out.append(at(row, MessageListModel::IdRole).toString());
        return out;
    }

    // Members are destroyed in reverse order: the log first, then the tester, then the model, and
    // the controller last. The model therefore never outlives the controller it reads.
    Watch<ChatController> m_chat;
    std::unique_ptr<MessageListModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    ModelLog m_log;
};

// With no rows, index(0) is invalid and any id lookup gives -1.
TEST_F(MessageListModelTest, anEmptyChatHasNoRows)
{
    show(createChat());
    EXPECT_EQ(m_model->rowCount(), 0);
    EXPECT_TRUE(m_model->isEmpty());
    EXPECT_EQ(m_model->indexOfId(QStringLiteral("anything")), -1);
    EXPECT_FALSE(m_model->index(0).isValid());
}

TEST_F(MessageListModelTest, rowsAreNewestFirstAndKeyedByTheirIds)
{
    // Six messages, stored oldest to newest: m1 to m4, then a handoff n1, then a reply c1 from a
    // custom agent with a model.
    const QString chatId = createChat();
    addMessages(chatId, 4);
    runTask(transcript()->insertMessage({.content = QStringLiteral("switched agents"),
        .id = QStringLiteral("n1"),
        .role = MessageRole::handoff,
        .sessionId = chatId}));
    runTask(transcript()->insertMessage({.content = QStringLiteral("custom reply"),
        .id = QStringLiteral("c1"),
        .role = MessageRole::assistant,
        .sessionId = chatId,
        .providerId = QStringLiteral("my-agent"),
        .model = QStringLiteral("big-model")}));
    show(chatId);

    // The last stored message comes first. c1 is row 0, the handoff row 1, and m1 at the bottom is
    // row 5.
    EXPECT_EQ(ids(), (QStringList {u"c1"_s, u"n1"_s, u"m4"_s, u"m3"_s, u"m2"_s, u"m1"_s}));
    EXPECT_FALSE(m_model->isEmpty());
    for (int row = 0; row < m_model->rowCount(); ++row)
        EXPECT_EQ(m_model->indexOfId(at(row, MessageListModel::IdRole).toString()), row);
    // The spinner's id resolves to no row when no older page is loading.
    EXPECT_EQ(m_model->indexOfId(MessageListModel::loadingRowId), -1);

    // An assistant row is of kind agent. An unknown provider id is shown as its own label; the
    // next lines show a handoff as a notice.
    EXPECT_EQ(at(0, MessageListModel::KindRole), u"agent"_s);
    EXPECT_EQ(at(0, MessageListModel::AgentLabelRole), u"my-agent"_s);
    EXPECT_EQ(at(0, MessageListModel::ProviderIdRole), u"my-agent"_s);
    EXPECT_EQ(at(0, MessageListModel::ModelNameRole), u"big-model"_s);
    EXPECT_EQ(at(1, MessageListModel::KindRole), u"notice"_s);
    // Row 2 is m4, an even-numbered reply: the built-in id gets its display name. No model was
    // stored for it, so the model name is empty.
    EXPECT_EQ(at(2, MessageListModel::AgentLabelRole), u"Claude Code"_s);
    EXPECT_EQ(at(2, MessageListModel::ModelNameRole), QString());
    EXPECT_EQ(at(3, MessageListModel::KindRole), u"user"_s);
    EXPECT_EQ(at(3, MessageListModel::ContentRole), u"message 3"_s);
    // The controller's messages run oldest first, so the last one is c1, shown at row 0.
    const auto stored = m_chat->state().messages.last();
    // TimeRole is createdAt, read as seconds since the epoch, in local time as hours and minutes.
    EXPECT_EQ(at(0, MessageListModel::TimeRole),
        QDateTime::fromSecsSinceEpoch(stored.createdAt).toLocalTime().toString(u"HH:mm"_s));
    // A stored row is not live and hands out no live text.
    EXPECT_FALSE(at(0, MessageListModel::LiveRole).toBool());
    EXPECT_EQ(at(0, MessageListModel::LiveTextRole), QString());
}

// Past one block the body's text is the feed's own, and a flush adds to it what arrived instead of
// joining the whole reply again; the row's length is read without joining it either.
TEST_F(MessageListModelTest, aFlushOfALongReplyAddsOnlyWhatArrived)
{
    const QString chatId = createChat();
    show(chatId);
    const auto run = sendAndWaitForRun(*m_chat.get(), QStringLiteral("write a lot"));
    ASSERT_TRUE(run);
    LiveReplyFeed *feed = m_model->liveFeed();
    // The first chunk is ten characters past one block, so the feed is already in the mode this
    // test covers before the single-character pieces arrive.
    QString whole(ReplyText::blockChars + 10, u'a');
    run->text(whole);
    // Waits until the controller holds the whole reply, so the model has flushed it before the
    // next piece goes in.
    ASSERT_TRUE(spinUntil([&] { return m_chat->streamingReply().size() == whole.size(); }));
    QList<const QChar *> buffers;
    for (const QString &piece : {QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}) {
        whole += piece;
        run->text(piece);
        ASSERT_TRUE(spinUntil([&] { return m_chat->streamingReply().size() == whole.size(); }));
        // The length follows each piece: blockChars + 11, then + 12, then + 13.
        EXPECT_EQ(at(0, MessageListModel::LiveLengthRole), int(whole.size()));
        EXPECT_EQ(feed->text(), whole);
        // text() returns an implicitly shared QString, so constData points into the feed's own
        // buffer. Only the pointers after "c" and "d" are compared, because the first append may
        // still move the buffer.
        buffers.append(feed->text().constData());
    }
    // Once the text has room to grow, it grows where it is.
    EXPECT_EQ(buffers.at(2), buffers.at(1));
}

TEST_F(MessageListModelTest, aTurnInsertsItsRowsAtTheBottomAndEachFlushChangesOnlyTheLiveText)
{
    const QString chatId = createChat();
    // Three stored rows, and the log is cleared, so only the turn's own changes are checked.
    addMessages(chatId, 3);
    show(chatId);
    m_log.clear();

    const auto run = sendAndWaitForRun(*m_chat.get(), QStringLiteral("do it"));
    ASSERT_TRUE(run);
    // Five rows: the three stored, the user's message, and the live reply's row.
    ASSERT_TRUE(spinUntil([&] { return m_model->rowCount() == 5; }));
    // The user's message, then the reply's row, each in below the rows there were.
    for (const auto &insert : m_log.inserted) {
        // Row 0 is the newest, so every new row goes in at row 0 and nothing else moves.
        EXPECT_EQ(insert.first, 0);
        EXPECT_EQ(insert.last, 0);
    }
    EXPECT_EQ(m_log.resets, 0);
    EXPECT_EQ(at(1, MessageListModel::ContentRole), u"do it"_s);
    // The live row starts with no text until the first flush.
    EXPECT_TRUE(at(0, MessageListModel::LiveRole).toBool());
    EXPECT_EQ(at(0, MessageListModel::LiveTextRole), QString());

    m_log.clear();
    // The body of the live row reads the text from the feed, told at every flush.
    QStringList fed;
    // The model is the connection's context, so the lambda goes away with the model.
    QObject::connect(m_model->liveFeed(), &LiveReplyFeed::textChanged, m_model.get(),
        [&] { fed.append(m_model->liveFeed()->text()); });
    run->text(QStringLiteral("Working"));
    ASSERT_TRUE(spinUntil([&] { return at(0, MessageListModel::LiveTextRole) == u"Working"_s; }));
    run->text(QStringLiteral(" on it"));
    ASSERT_TRUE(spinUntil([&] { return at(0, MessageListModel::LiveTextRole) == u"Working on it"_s; }));
    // "Working" has 7 characters and " on it" has 6, giving 13.
    EXPECT_EQ(at(0, MessageListModel::LiveLengthRole), 13);
    // Exactly one textChanged per flush, carrying the whole text so far.
    EXPECT_EQ(fed, (QStringList {u"Working"_s, u"Working on it"_s}));
    ASSERT_FALSE(m_log.changed.isEmpty());
    // Only the length goes through the rows: the text itself is never handed out by them.
    for (const auto &change : m_log.changed) {
        EXPECT_EQ(change.first, 0);
        EXPECT_EQ(change.last, 0);
        // The roles must be exactly LiveLengthRole. Any other role named here, or an empty list
        // meaning all roles, fails the test.
        EXPECT_EQ(change.roles, QList<int> {MessageListModel::LiveLengthRole});
    }
    // Streaming text inserts no rows.
    EXPECT_TRUE(m_log.inserted.isEmpty());

    m_log.clear();
    // The tool event goes straight into the run's stream, with no text around it.
    run->stream->add(ToolActivityEvent {.id = u"t1"_s, .name = u"Read"_s, .detail = u"src/main.cpp"_s});
    ASSERT_TRUE(spinUntil([&] { return !at(0, MessageListModel::ToolsRole).toList().isEmpty(); }));
    // ToolsRole is a list of maps keyed by name and detail.
    const QVariantMap tool = at(0, MessageListModel::ToolsRole).toList().first().toMap();
    EXPECT_EQ(tool.value(u"name"_s), u"Read"_s);
    EXPECT_EQ(tool.value(u"detail"_s), u"src/main.cpp"_s);
    for (const auto &change : m_log.changed) {
        EXPECT_EQ(change.first, 0);
        EXPECT_EQ(change.last, 0);
    }
    // Tools show on the live row only.
    EXPECT_TRUE(at(1, MessageListModel::ToolsRole).toList().isEmpty());

    // Finishing turns the live row into a stored one. The streamed text becomes its content, and
    // live text and tools are cleared, all without a reset.
    run->done();
    waitIdle(*m_chat.get());
    ASSERT_TRUE(spinUntil([&] { return !at(0, MessageListModel::LiveRole).toBool(); }));
    EXPECT_EQ(at(0, MessageListModel::ContentRole), u"Working on it"_s);
    EXPECT_EQ(at(0, MessageListModel::LiveTextRole), QString());
    EXPECT_TRUE(at(0, MessageListModel::ToolsRole).toList().isEmpty());
    EXPECT_EQ(m_log.resets, 0);
}

TEST_F(MessageListModelTest, anOlderPageGoesInAboveTheOldTopBehindTheSpinnerRow)
{
    const QString chatId = createChat();
    // 120 stored messages, with a first page of 50: rows 0 to 49 hold m120 down to m71, so row k
    // is m(120-k).
    addMessages(chatId, 120);
    show(chatId);
    ASSERT_EQ(m_model->rowCount(), 50);
    // m80 sits at row 40. Its expanded flag is set before the older page arrives.
    m_model->setExpanded(u"m80"_s, true);
    const int rowOf80 = m_model->indexOfId(u"m80"_s);
    m_log.clear();

    // What the top row was while the page loaded (the page may arrive before the next spin).
    QStringList topWhileLoading;
    // Reads the top row inside the signal, because the page may land before spinUntil polls again.
    // While the spinner shows, indexOfId must still not find it.
    QObject::connect(m_model.get(), &MessageListModel::loadingOlderChanged, [&] {
        if (m_model->loadingOlder()) {
            const int top = m_model->rowCount() - 1;
            topWhileLoading << at(top, MessageListModel::IdRole).toString()
                            << at(top, MessageListModel::KindRole).toString();
            EXPECT_EQ(m_model->indexOfId(MessageListModel::loadingRowId), -1);
        }
    });
    // 120 messages against a page of 50 leave older ones to load.
    ASSERT_TRUE(m_chat->state().hasMoreOlder);
    spawn(m_chat->loadOlder());
    // 100 rows: the first page plus m70 down to m21.
    ASSERT_TRUE(spinUntil([&] { return m_model->rowCount() == 100; }));
    EXPECT_EQ(topWhileLoading, (QStringList {MessageListModel::loadingRowId, u"loading"_s}));
    ASSERT_TRUE(spinUntil([&] { return !m_model->loadingOlder(); }));
    EXPECT_EQ(m_model->rowCount(), 100);
    EXPECT_EQ(m_log.resets, 0);
    ASSERT_EQ(m_log.inserted.size(), 2);
    // The spinner row at the top, then the page in under it (the spinner moves up), then it goes.
    EXPECT_EQ(m_log.inserted[0].first, 50);
    EXPECT_EQ(m_log.inserted[1].first, 50);
    EXPECT_EQ(m_log.inserted[1].last, 99);
    ASSERT_EQ(m_log.removed.size(), 1);
    EXPECT_EQ(m_log.removed[0].first, 100);
    EXPECT_EQ(at(99, MessageListModel::IdRole), u"m21"_s);
    EXPECT_EQ(at(50, MessageListModel::IdRole), u"m70"_s);
    // Rows below the page kept their places and their state.
    EXPECT_EQ(m_model->indexOfId(u"m80"_s), rowOf80);
    EXPECT_TRUE(at(rowOf80, MessageListModel::ExpandedRole).toBool());
    EXPECT_FALSE(at(rowOf80 + 1, MessageListModel::ExpandedRole).toBool());
}

TEST_F(MessageListModelTest, theExpandedFlagIsKeptByIdAndSetThroughTheModel)
{
    const QString chatId = createChat();
    addMessages(chatId, 3);
    show(chatId);
    // With three rows (m3, m2, m1), row 1 is m2. setData returns true and announces one change
    // naming only ExpandedRole.
    EXPECT_TRUE(m_model->setData(m_model->index(1), true, MessageListModel::ExpandedRole));
    EXPECT_TRUE(at(1, MessageListModel::ExpandedRole).toBool());
    ASSERT_EQ(m_log.changed.size(), 1);
    EXPECT_EQ(m_log.changed[0].roles, QList<int> {MessageListModel::ExpandedRole});
    // Every role other than ExpandedRole is read-only through setData, which returns false.
    EXPECT_FALSE(m_model->setData(m_model->index(1), u"x"_s, MessageListModel::ContentRole));

    // A new message below moves the row up; its flag goes with it.
    const auto run = sendAndWaitForRun(*m_chat.get(), QStringLiteral("more"));
    ASSERT_TRUE(run);
    run->text(QStringLiteral("ok"));
    run->done();
    waitIdle(*m_chat.get());
    EXPECT_TRUE(at(m_model->indexOfId(u"m2"_s), MessageListModel::ExpandedRole).toBool());
    EXPECT_EQ(m_model->indexOfId(u"m2"_s), 3);
}

TEST_F(MessageListModelTest, restoreButtonsShowForRestorePointsButNotWhileAReplyStreams)
{
    initGitRepo();
    const QString chatId = createChat();
    show(chatId);
    // The file is written after the repo is set up and before the message is sent, so the restore
    // point has something to record.
    QFile file(m_projectFolder + u"/notes.txt"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("v1\n");
    file.close();

    const auto run = sendAndWaitForRun(*m_chat.get(), QStringLiteral("change the notes"));
    ASSERT_TRUE(run);
    // The chat was empty, so once a restore point exists, the first message is the user's.
    ASSERT_TRUE(spinUntil([&] { return !m_chat->state().checkpointIds.isEmpty(); }));
    const QString userId = m_chat->state().messages.first().id;
    // Streaming: the restore point exists but no button shows.
    EXPECT_FALSE(at(m_model->indexOfId(userId), MessageListModel::RestorableRole).toBool());

    m_log.clear();
    run->text(QStringLiteral("changed"));
    run->done();
    waitIdle(*m_chat.get());
    // After the turn the user's row (row 1) shows the button, and the reply at row 0 does not.
    ASSERT_TRUE(spinUntil([&] { return at(m_model->indexOfId(userId), MessageListModel::RestorableRole).toBool(); }));
    EXPECT_FALSE(at(0, MessageListModel::RestorableRole).toBool());
    bool announced = false;
    // The change must be announced through a dataChanged that covers row 1 and names
    // RestorableRole.
    for (const auto &change : m_log.changed)
        announced |= change.roles.contains(MessageListModel::RestorableRole) && change.first <= 1 && change.last >= 1;
    EXPECT_TRUE(announced);

    // Restoring adds a notice, which carries the restore point of the files as they were.
    m_model->restore(userId);
    // A restore runs several gits, slow in a sanitizer build on a busy machine.
    ASSERT_TRUE(
        spinUntil([&] { return m_model->rowCount() == 3 && !m_chat->state().isRestoring; }, std::chrono::seconds(60)));
    // The new notice is row 0. It gets its own restore point, so it becomes restorable too.
    EXPECT_EQ(at(0, MessageListModel::KindRole), u"notice"_s);
    EXPECT_TRUE(spinUntil([&] { return at(0, MessageListModel::RestorableRole).toBool(); }));
    EXPECT_EQ(m_log.resets, 0);
}

TEST_F(MessageListModelTest, theLiveRowShowsWhatItsAgentSaysUntilTheReplyMovesOn)
{
    const QString chatId = createChat();
    addMessages(chatId, 2);
    show(chatId);
    const auto run = sendAndWaitForRun(*m_chat.get(), QStringLiteral("fix the build"));
    ASSERT_TRUE(run);
    // Four rows: two stored, the user's message and the live row, which starts with no status.
    ASSERT_TRUE(spinUntil([&] { return m_model->rowCount() == 4; }));
    EXPECT_EQ(at(0, MessageListModel::LiveStatusRole), QString());

    m_log.clear();
    run->stream->add(StatusEvent {u"Reconnecting... 1/5"_s});
    ASSERT_TRUE(spinUntil([&] { return at(0, MessageListModel::LiveStatusRole) == u"Reconnecting... 1/5"_s; }));
    run->stream->add(StatusEvent {u"Reconnecting... 2/5"_s});
    ASSERT_TRUE(spinUntil([&] { return at(0, MessageListModel::LiveStatusRole) == u"Reconnecting... 2/5"_s; }));
    ASSERT_FALSE(m_log.changed.isEmpty());
    // Each status update changes row 0 only, naming only LiveStatusRole.
    for (const auto &change : m_log.changed) {
        EXPECT_EQ(change.first, 0);
        EXPECT_EQ(change.last, 0);
        EXPECT_EQ(change.roles, QList<int> {MessageListModel::LiveStatusRole});
    }
    // The live row only.
    EXPECT_EQ(at(1, MessageListModel::LiveStatusRole), QString());

    // Once text arrives, what the agent said is stale.
    run->text(QStringLiteral("Fixed"));
    // The first text clears the status. A later status shows again until the reply ends.
    ASSERT_TRUE(spinUntil([&] { return at(0, MessageListModel::LiveStatusRole) == QString(); }));
    run->stream->add(StatusEvent {u"Reconnecting... 1/5"_s});
    ASSERT_TRUE(spinUntil([&] { return at(0, MessageListModel::LiveStatusRole) == u"Reconnecting... 1/5"_s; }));
    run->done();
    waitIdle(*m_chat.get());
    // Once the row is stored it carries no status.
    ASSERT_TRUE(spinUntil([&] { return !at(0, MessageListModel::LiveRole).toBool(); }));
    EXPECT_EQ(at(0, MessageListModel::LiveStatusRole), QString());
    EXPECT_EQ(m_log.resets, 0);
}

TEST_F(MessageListModelTest, aFailedReplyRowThatGoesAwayIsRemovedAlone)
{
    const QString chatId = createChat();
    addMessages(chatId, 2);
    show(chatId);
    const auto run = sendAndWaitForRun(*m_chat.get(), QStringLiteral("try"));
    ASSERT_TRUE(run);
    // Four rows: two stored, the user's message and the empty live row.
    ASSERT_TRUE(spinUntil([&] { return m_model->rowCount() == 4; }));
    m_log.clear();
    run->error(QStringLiteral("it broke"));
    waitIdle(*m_chat.get());
    // The empty reply row is dropped; the rest stays as it was.
    ASSERT_TRUE(spinUntil([&] { return m_model->rowCount() == 3; }));
    // Only the empty reply row at row 0 goes, so "try" becomes row 0.
    ASSERT_EQ(m_log.removed.size(), 1);
    EXPECT_EQ(m_log.removed[0].first, 0);
    EXPECT_EQ(at(0, MessageListModel::ContentRole), u"try"_s);
    EXPECT_EQ(m_log.resets, 0);
}

TEST_F(MessageListModelTest, aControllerThatGoesAwayLeavesNoRows)
{
    const QString chatId = createChat();
    addMessages(chatId, 2);
    show(chatId);
    // Dropping the controller empties the model, and isEmpty agrees.
    m_model->setController(nullptr);
    EXPECT_EQ(m_model->rowCount(), 0);
    EXPECT_TRUE(m_model->isEmpty());
}

struct LabelCase {
    // No id stands for a reply with no agent.
    std::optional<QString> id;
    QString label;
};

TEST(MessageRows, agentLabelsAndRowKinds)
{
    const QList<LabelCase> cases {
        {u"claude"_s, u"Claude Code"_s},
        {u"codex"_s, u"Codex CLI"_s},
        {u"gemini"_s, u"Gemini CLI"_s},
        {std::nullopt, u"Agent"_s},
        {u"my-tool"_s, u"my-tool"_s},
        {u"Claude"_s, u"Claude"_s},
    };
    // Built-in ids map to display names, and no id gives "Agent". Any other id is shown as given,
    // and the match is case-sensitive: "Claude" is not a built-in id.
    for (const auto &c : cases)
        EXPECT_EQ(agentLabel(c.id), c.label) << c.label.toStdString();
    EXPECT_EQ(rowKindOf(MessageRole::user), MessageRowKind::user);
    EXPECT_EQ(rowKindOf(MessageRole::assistant), MessageRowKind::agent);
    // Handoff and system messages are both shown as notices.
    EXPECT_EQ(rowKindOf(MessageRole::handoff), MessageRowKind::notice);
    EXPECT_EQ(rowKindOf(MessageRole::system), MessageRowKind::notice);
}

} // namespace
