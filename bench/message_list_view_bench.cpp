// Opening and scrolling a chat of 5,000 messages in the message list, drawn in a real window:
// opening (the controller's first page of 50, the rows on screen, the first frame), one scroll
// step of 800 pixels and its frame with all 5,000 rows in the list, and an older page of 50
// going in above 5,000 rows. The list builds only the rows on screen, so none of these should
// grow with the chat; the model's own work on 5,000 rows is measured beside them as a baseline.

#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/scope/app_scope.h"
#include "data/app_database.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/scope_database.h"
#include "support/random_id.h"
#include "support/spawn.h"
#include "ui/chat/message_list_model.h"
#include "ui/shell/view_setup.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
using namespace varnel;

namespace {

constexpr int chatLength = 5'000;

const QString reply = uR"(Here is what changed:

- the list model keeps **rows by id**
- older pages go in *above* the old top

```cpp
int row = model.indexOfId(id);
```

See `message_list_model.cpp` for the rest.)"_s;

void spinUntil(const std::function<bool()> &done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One run of the app's views over a chat of 5,000 messages, made once for every benchmark.
struct LongChat {
    LongChat()
    {
        testing_support::openDatabaseIn(scope, dir.path(), &database);
        installViews(engine, scope);
        const auto projects = scope.read(projectRepositoryProvider);
        const auto added = QCoro::waitFor(projects->addProject(dir.path()));
        chatId = QCoro::waitFor(projects->createSession(added.project.id)).id;
        const auto transcript = scope.read(transcriptRepositoryProvider);
        for (int i = 0; i < chatLength; ++i) {
            const bool user = i % 2 == 0;
            QCoro::waitFor(transcript->insertMessage({.content = user ? u"Message %1 of the user"_s.arg(i) : reply,
                .id = newRandomId(),
                .role = user ? MessageRole::user : MessageRole::assistant,
                .sessionId = chatId,
                .providerId = user ? std::nullopt : std::optional<QString>(u"claude"_s)}));
        }
        // The whole transcript, as the controller holds it after the user paged back to the start.
        QList<ChatMessage> all;
        QList<ChatMessage> page = QCoro::waitFor(transcript->loadLatest(chatId));
        while (!page.isEmpty()) {
            page.append(all);
            all = page;
            page = QCoro::waitFor(transcript->loadBefore(chatId, all.first().seq));
        }
        whole.messages = all;
        whole.sessionId = chatId;
        component.setData(R"(
import QtQuick
import Varnel
Rectangle {
    required property MessageListModel rows
    color: Theme.background
    MessageList { objectName: "list"; anchors.fill: parent; messages: rows }
})",
            QUrl(u"qrc:/bench/MessageListBench.qml"_s));
        window.resize(1280, 820);
        window.show();
    }

    // Puts a list over the model into the window and waits for its first frame.
    std::unique_ptr<QQuickItem> show(MessageListModel &model)
    {
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(
            component.createWithInitialProperties({{u"rows"_s, QVariant::fromValue(&model)}})));
        if (!root)
            qFatal("%s", qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(1280, 820));
        benchmark::DoNotOptimize(window.grabWindow());
        return root;
    }

    QTemporaryDir dir;
    AppScope scope;
    std::weak_ptr<AppDatabase> database;
    QQmlEngine engine;
    QQmlComponent component {&engine};
    QQuickWindow window;
    QString chatId;
    ChatState whole;
};

LongChat &chat()
{
    static LongChat instance;
    return instance;
}

QQuickItem *viewOf(QQuickItem *root)
{
    return qvariant_cast<QQuickItem *>(root->findChild<QQuickItem *>(u"list"_s)->property("view"));
}

void BM_OpenChat(benchmark::State &state)
{
    LongChat &c = chat();
    for (auto _ : state) {
        MessageListModel model;
        model.setScope(&c.scope);
        model.setChatId(c.chatId);
        spinUntil([&] { return model.rowCount() == TranscriptRepository::pageSize; });
        auto root = c.show(model);
        state.PauseTiming();
        root.reset();
        model.setChatId(QString());
        state.ResumeTiming();
    }
}

void BM_ScrollStep(benchmark::State &state)
{
    LongChat &c = chat();
    MessageListModel model;
    model.showState(c.whole);
    auto root = c.show(model);
    QQuickItem *view = viewOf(root.get());
    const qreal top = view->property("originY").toReal();
    for (auto _ : state) {
        // Up towards the oldest message, and back to the newest once there.
        const qreal y = view->property("contentY").toReal() - 800;
        view->setProperty("contentY", y < top ? view->property("contentHeight").toReal() : y);
        benchmark::DoNotOptimize(c.window.grabWindow());
    }
    state.SetLabel(std::to_string(model.rowCount()) + " rows");
}

void BM_OlderPageAbove(benchmark::State &state)
{
    LongChat &c = chat();
    ChatState newest = c.whole;
    newest.messages = c.whole.messages.mid(TranscriptRepository::pageSize);
    for (auto _ : state) {
        state.PauseTiming();
        MessageListModel model;
        model.showState(newest);
        auto root = c.show(model);
        state.ResumeTiming();
        model.showState(c.whole);
        benchmark::DoNotOptimize(c.window.grabWindow());
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
}

// The baseline: the model alone taking in 5,000 rows, no view.
void BM_ModelTakesWholeChat(benchmark::State &state)
{
    LongChat &c = chat();
    for (auto _ : state) {
        MessageListModel model;
        model.showState(c.whole);
        benchmark::DoNotOptimize(model.rowCount());
    }
}

} // namespace

BENCHMARK(BM_OpenChat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OlderPageAbove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelTakesWholeChat)->Unit(benchmark::kMillisecond);
