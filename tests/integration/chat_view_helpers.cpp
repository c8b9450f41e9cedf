/*
 * Implements the test's chat view: the constructor watches the chat's controller through the
 * world's scope, copies every streamed text into a shared list, and spins the event loop until the
 * first load ends. Operations are spawned without being awaited, and each wait helper spins until
 * the published state matches. close, which the destructor also runs, drops the connection and the
 * watch.
 */
#include "chat_view.h"

#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "support/spawn.h"

#include <gtest/gtest.h>

namespace integration_testing {

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

ChatView::ChatView(World &world, QString chatId)
    : m_world(world)
    , m_chatId(std::move(chatId))
    , m_watch(world.scope().watch(chatControllerProvider, m_chatId))
    , m_liveTexts(std::make_shared<QStringList>())
{
    ChatController *controller = m_watch.get().get();
    // The slot holds only a weak reference, so a controller that outlives this view appends into
    // nothing rather than into a destroyed list.
    std::weak_ptr<QStringList> texts = m_liveTexts;
    m_liveConnection
        = QObject::connect(controller, &ChatController::streamingTextChanged, controller, [controller, texts] {
              if (auto sink = texts.lock())
                  sink->append(controller->streamingText());
          });
    EXPECT_TRUE(spinUntil([this] { return !state().isLoading; }, 10s)) << "the chat did not load";
}

ChatView::~ChatView()
{
    close();
}

void ChatView::close()
{
    QObject::disconnect(m_liveConnection);
    m_watch.release();
}

void ChatView::send(const QString &text)
{
    spawn(controller().sendMessage(text));
    // Returns only once the state reports streaming, so a test that sends and then waits for idle
    // cannot see the idle state from before the turn.
    EXPECT_TRUE(spinUntil([this] { return state().isStreaming; }, 5s)) << "the turn did not begin";
}

bool ChatView::waitIdle(std::chrono::milliseconds timeout) const
{
    return spinUntil([this] { return !state().isStreaming; }, timeout);
}

bool ChatView::waitQueued(std::chrono::milliseconds timeout) const
{
    // Queued means the turn still counts as streaming and also carries a time it waits until.
    return spinUntil([this] { return state().isStreaming && state().waitingUntil.has_value(); }, timeout);
}

bool ChatView::waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout) const
{
    return spinUntil(condition, timeout);
}

QStringList contentsOf(const QList<ChatMessage> &messages, MessageRole role)
{
    QStringList contents;
    for (const ChatMessage &message : messages) {
        if (message.role == role)
            contents << message.content;
    }
    return contents;
}

QStringList ChatView::shown(MessageRole role) const
{
    return contentsOf(state().messages, role);
}

QList<ChatMessage> ChatView::stored() const
{
    // Reads the repository rather than the state, so it shows what was written to the database.
    return runTask(m_world.transcript()->loadLatest(m_chatId));
}

} // namespace integration_testing
