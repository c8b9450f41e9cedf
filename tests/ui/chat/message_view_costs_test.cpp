// What the message list lays out and draws, and when, in a real window against a real scope and
// the fake agent: the live reply laid out once per flush, spinners that turn only while their row
// is live and never through a multisampled layer, a window that redraws only for what changed
// and stays still once a turn is over, a reply scrolled back in shown with the render it had, and
// the whole of a huge message begun at once and filled in over the frames after.

#include "ui/chat/message_list_items.h"
#include "ui/view_items.h"

#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "support/random_id.h"
#include "support/spawn.h"
#include "ui/chat/body_holder.h"
#include "ui/chat/message_body_view.h"
#include "ui/chat/message_list_model.h"
#include "ui/chat/rendered_body_cache.h"
#include "ui/kit/spinner_ring.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItemGrabResult>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

constexpr auto turnTime = std::chrono::seconds(30);
// ListView's positionViewAtIndex mode.
constexpr int atBeginningOfView = 1;

QTextDocument *documentOf(QQuickItem *body)
{
    QQuickItem *edit = findItemIf(body, [](QQuickItem *item) { return item->inherits("QQuickTextEdit"); });
    if (!edit)
        return nullptr;
    auto *document = qvariant_cast<QQuickTextDocument *>(edit->property("textDocument"));
    return document ? document->textDocument() : nullptr;
}

QQuickItem *editOf(QQuickItem *body)
{
    return findItemIf(body, [](QQuickItem *item) { return item->inherits("QQuickTextEdit"); });
}

// Whether a pixel is ink on the background: a glyph, not the page behind it.
bool inked(QRgb pixel, QRgb background)
{
    return qAlpha(pixel) > 0
        && std::abs(qRed(pixel) - qRed(background)) + std::abs(qGreen(pixel) - qGreen(background))
            + std::abs(qBlue(pixel) - qBlue(background))
        > 60;
}

// The bands of the picture's area (window pixels) that hold no ink at all; a band is about one
// line and a half of body text, so each one crosses some line of a text that fills the area.
QList<int> blankBands(const QImage &picture, const QRectF &area, QRgb background)
{
    constexpr int band = 40;
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRect pixels = area.toAlignedRect().intersected(image.rect());
    QList<int> blank;
    for (int top = pixels.top(); top + band <= pixels.bottom(); top += band) {
        bool ink = false;
        for (int y = top; y < top + band && !ink; ++y) {
            for (int x = pixels.left(); x <= pixels.right() && !ink; ++x)
                ink = inked(image.pixel(x, y), background);
        }
        if (!ink)
            blank.append(top);
    }
    return blank;
}

// What the text view draws of its whole text, at a quarter of its size: its own drawing, as the
// window draws it, with nothing of the rest of the window.
QImage drawingOf(QQuickItem *edit)
{
    const QSize size = (edit->size() / 4).toSize();
    QSharedPointer<QQuickItemGrabResult> grab = edit->grabToImage(size);
    if (!grab)
        return {};
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, grab.data(), [&] { ready = true; });
    if (!spinUntil([&] { return ready; }))
        return {};
    return grab->image().convertToFormat(QImage::Format_ARGB32);
}

// The rows of the text view (its own coordinates) that hold any ink in its drawing.
QList<qreal> inkedRows(const QImage &drawing, qreal scale)
{
    QList<qreal> rows;
    for (int y = 0; y < drawing.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(drawing.constScanLine(y));
        for (int x = 0; x < drawing.width(); ++x) {
            if (qAlpha(line[x]) > 0) {
                rows.append(y * scale);
                break;
            }
        }
    }
    return rows;
}

// A reply whose rendering takes long: many tables.
QString tablesReply(int tables)
{
    QString text;
    for (int i = 0; i < tables; ++i) {
        text += u"### Step %1\n\nWhat it does.\n\n| File | Lines |\n|---|---:|\n"_s.arg(i);
        for (int row = 0; row < 5; ++row)
            text += u"| src/part_%1_%2.cpp | %3 |\n"_s.arg(i).arg(row).arg(row * 3);
        text += u'\n';
    }
    return text;
}

class MessageViewCostsTest : public testing::Test
{
protected:
    MessageViewCostsTest()
    {
        m_folder = m_world.path(u"project"_s);
        writeFile(m_folder + u"/notes.txt"_s, "v1\n");
        // The caret of a focused field blinks: that is a change the window must draw.
        m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }

    ~MessageViewCostsTest() override
    {
        if (!m_chatId.isEmpty())
            runTask(m_world.scope().read(chatControllerProvider, m_chatId)->stopStreaming());
        m_shown.reset();
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
    }

    // A chat of the project, made directly (the message list alone) or through the workspace,
    // which opens it (the chat screen).
    void newChat()
    {
        const auto projects = m_world.scope().read(projectRepositoryProvider);
        const auto added = runTask(projects->addProject(m_folder));
        m_chatId = runTask(projects->createSession(added.project.id)).id;
    }
    void openChat()
    {
        const auto workspace = m_world.scope().read(workspaceControllerProvider);
        runTask(workspace->addProject(m_folder));
        m_chatId = workspace->activeSessionId();
    }

    ChatMessage add(MessageRole role, const QString &content)
    {
        return addChatMessage(m_world, m_chatId, role, content,
            role == MessageRole::assistant ? std::optional<QString>(u"claude"_s) : std::nullopt);
    }

    void showList()
    {
        m_shown = std::make_unique<ShownView>(m_world,
            QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/MessageListPage.qml")),
            QVariantMap {{u"chatId"_s, m_chatId}});
        ASSERT_TRUE(m_shown->ok());
    }
    void showScreen()
    {
        m_shown = std::make_unique<ShownView>(m_world, QUrl(u"qrc:/qt/qml/Varnel/chat/ChatScreen.qml"_s));
        ASSERT_TRUE(m_shown->ok());
    }
    // The reply with 40 short messages after it, in the list: the reply starts out of sight above.
    // The short ones are put in later, when given.
    ChatMessage showUnderShortMessages(const QString &text, std::vector<ChatMessage> *later = nullptr)
    {
        const ChatMessage reply = add(MessageRole::assistant, text);
        for (int i = 0; i < 40; ++i) {
            const ChatMessage message
                = add(i % 2 ? MessageRole::assistant : MessageRole::user, u"Short message %1"_s.arg(i));
            if (later)
                later->push_back(message);
        }
        showList();
        EXPECT_TRUE(spinUntil([&] { return model()->rowCount() == 41; }));
        return reply;
    }
    // The list's cache of rendered bodies, keeping every body whatever its render took on this
    // machine; null when the list has none.
    [[nodiscard]] RenderedBodyCache *cacheKeepingEveryBody() const
    {
        auto *cache = m_shown->root()->findChild<RenderedBodyCache *>();
        if (cache)
            cache->setKeepFromMs(0);
        return cache;
    }

    [[nodiscard]] std::shared_ptr<ChatController> chat()
    {
        auto controller = m_world.scope().read(chatControllerProvider, m_chatId);
        EXPECT_TRUE(spinUntil([&] { return !controller->state().isLoading; }));
        return controller;
    }

    [[nodiscard]] MessageListModel *model() const { return messageListModel(m_shown->root()); }
    [[nodiscard]] QQuickItem *listView() const { return messageListView(m_shown->root()); }
    [[nodiscard]] QQuickItem *rowItem(const QString &messageId) const
    {
        return messageRowItem(m_shown->root(), messageId);
    }
    // The rendered body a finished reply's row shows, or null when the row is not built.
    [[nodiscard]] QQuickItem *finishedBody(const QString &messageId) const
    {
        QQuickItem *row = rowItem(messageId);
        auto *holder = qobject_cast<BodyHolder *>(findItem(row, u"finishedBody"_s));
        return holder ? holder->body() : nullptr;
    }
    // Scrolls up from where the list is, a step at a time, each step laid out and drawn as a frame
    // would, until the row of the message is made; no turn of the event loop comes between, so
    // nothing put off to it has run yet.
    [[nodiscard]] QQuickItem *scrollUpUntilMade(const QString &messageId)
    {
        QQuickItem *list = listView();
        for (int step = 0; step < 400 && !rowItem(messageId); ++step) {
            list->setProperty("contentY", list->property("contentY").toReal() - 100);
            drawNow(m_shown->window());
        }
        return rowItem(messageId);
    }
    void showRow(const QString &messageId)
    {
        QMetaObject::invokeMethod(listView(), "positionViewAtIndex", Q_ARG(int, model()->indexOfId(messageId)),
            Q_ARG(int, atBeginningOfView));
        ASSERT_TRUE(waitUntilStill(m_shown->window()));
    }

    ViewWorld m_world;
    QString m_folder;
    QString m_chatId;
    std::unique_ptr<ShownView> m_shown;
    int m_flashTime = 0;
};

// A finished reply's body is laid out once as it is made: its text goes into a text view that is
// complete and has its width. Filled before the text view completed, the whole text would be laid
// out again as the view takes its base address, its contents and its width: four times in all.
TEST_F(MessageViewCostsTest, aFinishedReplyIsLaidOutOnceAsItsBodyIsMade)
{
    QQmlComponent component(&m_world.engine(), QUrl(u"qrc:/qt/qml/Varnel/chat/MessageBody.qml"_s));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // Made as a list makes a row's body: its properties set, then completed.
    std::unique_ptr<QObject> made(component.beginCreate(m_world.engine().rootContext()));
    auto *body = qobject_cast<QQuickItem *>(made.get());
    ASSERT_TRUE(body);
    body->setProperty("markdown", true);
    body->setProperty("text", tablesReply(6));
    body->setWidth(712);
    QTextDocument *document = documentOf(body);
    ASSERT_TRUE(document);
    int layouts = 0;
    QObject counting;
    // A layout from the document's top: of the whole of it (what goes in at its end is laid out
    // from where it goes).
    QObject::connect(
        document->documentLayout(), &QAbstractTextDocumentLayout::update, &counting, [&](const QRectF &rect) {
            if (!document->isEmpty() && rect.top() <= 0)
                ++layouts;
        });
    component.completeCreate();
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_TRUE(document->toPlainText().contains(u"src/part_5_4.cpp"_s));
    EXPECT_EQ(layouts, 1);
}

// The text view's own natural width is never asked for: it would lay the whole reply out twice at
// every flush, once unwrapped and once at the row's width.
TEST_F(MessageViewCostsTest, eachFlushOfTheLiveReplyLaysItOutOnce)
{
    newChat();
    const QByteArray line = QByteArray("out ") + QByteArray(300, 'w').replace(7, 1, " ") + '\n';
    QByteArray steps;
    for (int i = 0; i < 12; ++i)
        steps += line + "sleep 120\n";
    m_world.setAgentScript(steps + "sleep 60000\n");
    showList();
    auto controller = chat();
    spawn(controller->sendMessage(u"Write long lines"_s));
    QQuickItem *liveBody = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (liveBody = findShown(m_shown->root(), u"liveBody"_s)) != nullptr; }, turnTime));
    QTextDocument *document = documentOf(liveBody);
    ASSERT_TRUE(document);

    int flushes = 0;
    int layouts = 0;
    // The counts live in this test's frame: the connections end with it, not with the document.
    QObject counting;
    QObject::connect(controller.get(), &ChatController::streamingTextChanged, &counting, [&] { ++flushes; });
    QObject::connect(
        document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, &counting, [&] { ++layouts; });
    ASSERT_TRUE(spinUntil([&] { return controller->streamingText().count(u'\n') == 12; }, turnTime));
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    ASSERT_GT(flushes, 3);
    EXPECT_LE(layouts, flushes + 1);
    EXPECT_TRUE(document->toPlainText().startsWith(u"wwwwwww w"_s));
}

TEST_F(MessageViewCostsTest, spinnersTurnOnlyWhileTheirRowIsLiveAndWithoutAMultisampledLayer)
{
    newChat();
    const QString finish = m_world.path(u"markers"_s) + u"/finish"_s;
    m_world.setAgentScript("out Working on it.\nwait-for " + finish.toUtf8() + "\nout Done.\n");
    // The spinners turn only while motion is on.
    m_world.bridge().theme()->setMotion(1);
    showList();
    auto controller = chat();
    spawn(controller->sendMessage(u"Go"_s));
    ASSERT_TRUE(spinUntil([&] { return controller->streamingText().contains(u"Working"_s); }, turnTime));
    ASSERT_TRUE(waitUntilStill(m_shown->window()));

    QList<SpinnerRing *> rings;
    (void)findItemIf(m_shown->window().contentItem(), [&](QQuickItem *item) {
        if (auto *ring = qobject_cast<SpinnerRing *>(item))
            rings.append(ring);
        QObject *layer = item->property("layer").value<QObject *>();
        EXPECT_FALSE(layer && layer->property("enabled").toBool() && layer->property("samples").toInt() > 1)
            << item->metaObject()->className() << " draws through a multisampled layer";
        return false;
    });
    ASSERT_EQ(rings.size(), 1) << "the live row's spinner";
    EXPECT_TRUE(rings.first()->turning());
    EXPECT_EQ(SpinnerRing::turningCount(), 1);
    const qreal before = rings.first()->rotation();
    EXPECT_TRUE(spinUntil([&] { return rings.first()->rotation() != before; }));

    writeFile(finish, "");
    ASSERT_TRUE(spinUntil([&] { return !controller->state().isStreaming; }, turnTime));
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    EXPECT_EQ(SpinnerRing::turningCount(), 0);
}

// Every frame drawn while a reply streams shows something new: a flush of its text, a step of a
// spinner, or one of the short transitions the turn's start and end set off (the composer's
// button changing colour, the list scrolled to its end, the scroll bar fading). Once the turn is
// over and those are done, no frame is drawn at all: the list has no current row, whose invisible
// highlight would otherwise glide after the question at 400 pixels a second, a whole reply away.
TEST_F(MessageViewCostsTest, theWindowRedrawsOnlyForWhatChangesAndRestsAfterATurn)
{
    openChat();
    QByteArray steps;
    for (int i = 0; i < 24; ++i)
        steps += "out A line of the reply, number " + QByteArray::number(i) + ".\nsleep 90\n";
    // Then a burst: a large reply written as fast as the agent can.
    steps += "repeat 4000 " + QByteArray(120, 'x') + "\n";
    m_world.setAgentScript(steps);
    m_world.bridge().theme()->setMotion(1);
    showScreen();
    auto controller = chat();
    ASSERT_TRUE(waitUntilStill(m_shown->window()));

    FrameCount frames(m_shown->window());
    int flushes = 0;
    int ringSteps = 0;
    QObject::connect(controller.get(), &ChatController::streamingTextChanged, controller.get(), [&] { ++flushes; });
    // The spinners all step together: one ring's steps count them all.
    QMetaObject::Connection stepping;
    spawn(controller->sendMessage(u"Stream a long answer"_s));
    ASSERT_TRUE(spinUntil(
        [&] {
            if (!stepping) {
                if (auto *ring = qobject_cast<SpinnerRing *>(findItemIf(
                        m_shown->root(), [](QQuickItem *item) { return qobject_cast<SpinnerRing *>(item); })))
                    stepping
                        = QObject::connect(ring, &QQuickItem::rotationChanged, controller.get(), [&] { ++ringSteps; });
            }
            return !controller->state().isStreaming;
        },
        turnTime));
    // The transitions last 200 ms at most, a frame every 16 ms: one set as the turn starts and one
    // as it ends; settling (the finished reply, the spinners stopping) is a few frames more.
    constexpr int transitionFrames = 2 * (200 / 16 + 1);
    EXPECT_LE(frames.frames(), flushes + ringSteps + transitionFrames + 12)
        << flushes << " flushes, " << ringSteps << " spinner steps";
    ASSERT_GT(flushes, 12);
    ASSERT_GT(frames.frames(), 0) << "the window drew nothing: frames are not counted here";

    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    ASSERT_TRUE(testing_support::letQueuedCallsRun());
    EXPECT_EQ(SpinnerRing::turningCount(), 0);
    // The last transitions end within a moment; after them nothing changes, and any frame would be
    // one too many.
    EXPECT_TRUE(frames.waitUntilResting(std::chrono::milliseconds(300), std::chrono::seconds(2)))
        << "the window still draws frames with nothing changing";
    frames.restart();
    EXPECT_FALSE(spinUntil([&] { return frames.frames() > 0; }, std::chrono::seconds(1)))
        << frames.frames() << " frames drawn with nothing changing";
}

// The window draws what is in sight of a long live reply, not the whole of it: a flush then costs
// a frame the same at any length. Its tail stays in view as it grows, every line in view is
// drawn, and the lines the user scrolls back to are drawn as they come into sight.
TEST_F(MessageViewCostsTest, theLiveReplyDrawsTheLinesInSightAndFollowsItsTail)
{
    newChat();
    const QString finish = m_world.path(u"markers"_s) + u"/finish"_s;
    m_world.setAgentScript("repeat 1500 A line of the live reply, long enough to be one line of the row and no more.\n"
                           "out The last line.\nwait-for "
        + finish.toUtf8() + "\n");
    showList();
    auto controller = chat();
    spawn(controller->sendMessage(u"Write a long answer"_s));
    ASSERT_TRUE(spinUntil([&] { return controller->streamingText().endsWith(u"The last line.\n"_s); }, turnTime));
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    QQuickItem *body = findShown(m_shown->root(), u"liveBody"_s);
    ASSERT_TRUE(body);
    QQuickItem *edit = editOf(body);
    ASSERT_TRUE(edit);
    QQuickItem *list = listView();
    const QRgb background = m_world.bridge().theme()->property("background").value<QColor>().rgb();

    // The tail at the bottom of the list, drawn, and every line in view with it.
    QRectF last;
    QMetaObject::invokeMethod(
        edit, "positionToRectangle", Q_RETURN_ARG(QRectF, last), Q_ARG(int, edit->property("length").toInt()));
    const QRectF inList = list->mapRectFromItem(edit, last);
    EXPECT_GT(inList.top(), list->height() - 120) << "the tail is not at the bottom of the list";
    EXPECT_LE(inList.bottom(), list->height());
    const auto viewInWindow = [&] {
        return list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
            .intersected(edit->mapRectToScene(QRectF(0, 0, edit->width(), body->height())));
    };
    QImage picture = m_shown->window().grabWindow();
    EXPECT_EQ(blankBands(picture, viewInWindow(), background), QList<int>());

    // Far above what is in sight, nothing is drawn.
    const auto sightInEdit = [&] {
        return edit->mapRectFromItem(list, QRectF(0, 0, list->width(), list->height()));
    };
    QList<qreal> rows = inkedRows(drawingOf(edit), 4);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_GT(rows.first(), sightInEdit().top() - list->height())
        << "lines " << (sightInEdit().top() - rows.first()) << " pixels above the view are drawn";
    EXPECT_GT(sightInEdit().top(), 20 * list->height()) << "the reply is not long enough to tell";

    // Scrolled back by a few screens: the lines now in sight are drawn.
    list->setProperty("contentY", list->property("contentY").toReal() - 4 * list->height());
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    picture = m_shown->window().grabWindow();
    EXPECT_EQ(blankBands(picture, viewInWindow(), background), QList<int>());
    rows = inkedRows(drawingOf(edit), 4);
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_LT(rows.first(), sightInEdit().bottom());
    EXPECT_GT(rows.first(), sightInEdit().top() - list->height());
    writeFile(finish, "");
}

// A finished reply longer than a few screens is drawn where it is in sight too, wherever the user
// scrolls it, and also once its row was let go and shown again with the body it had.
TEST_F(MessageViewCostsTest, aLongReplyIsDrawnWhereverItIsScrolled)
{
    newChat();
    QString log;
    for (int line = 0; log.size() < 50'000; ++line)
        log += u"Line %1 of a build log that an agent pasted whole into its answer.\n"_s.arg(line);
    const ChatMessage reply = showUnderShortMessages(log);
    auto *cache = cacheKeepingEveryBody();
    ASSERT_TRUE(cache);
    QQuickItem *list = listView();
    const QRgb background = m_world.bridge().theme()->property("background").value<QColor>().rgb();

    const auto checkDrawnAt = [&](qreal share) {
        QQuickItem *body = finishedBody(reply.id);
        ASSERT_TRUE(body);
        QQuickItem *edit = editOf(body);
        ASSERT_TRUE(edit);
        // Scrolls so that this share of the reply's height is at the top of the list.
        const QPointF top
            = edit->mapToItem(list->property("contentItem").value<QQuickItem *>(), QPointF(0, share * edit->height()));
        list->setProperty("contentY", top.y());
        ASSERT_TRUE(waitUntilStill(m_shown->window()));
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()))
                                .intersected(edit->mapRectToScene(QRectF(0, 0, edit->width(), edit->height())));
        ASSERT_GT(view.height(), list->height() / 2);
        EXPECT_EQ(blankBands(m_shown->window().grabWindow(), view, background), QList<int>())
            << "at " << share << " of the reply";
        const QList<qreal> rows = inkedRows(drawingOf(edit), 4);
        ASSERT_FALSE(rows.isEmpty());
        const QRectF sight = edit->mapRectFromItem(list, QRectF(0, 0, list->width(), list->height()));
        EXPECT_GT(rows.first(), sight.top() - list->height()) << "at " << share << " of the reply";
        EXPECT_LT(rows.last(), sight.bottom() + list->height()) << "at " << share << " of the reply";
    };

    showRow(reply.id);
    for (const qreal share : {0.1, 0.5, 0.8})
        checkDrawnAt(share);

    // Out of the list and back: the kept body is shown again and drawn where it is scrolled.
    QQuickItem *kept = finishedBody(reply.id);
    QMetaObject::invokeMethod(listView(), "positionViewAtBeginning");
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    ASSERT_EQ(rowItem(reply.id), nullptr);
    showRow(reply.id);
    ASSERT_EQ(finishedBody(reply.id), kept);
    for (const qreal share : {0.3, 0.7})
        checkDrawnAt(share);
}

TEST_F(MessageViewCostsTest, aReplyScrolledBackInShowsTheRenderItHad)
{
    newChat();
    const ChatMessage reply = showUnderShortMessages(tablesReply(30));
    // Every render counts as long, whatever this machine's speed.
    auto *cache = cacheKeepingEveryBody();
    ASSERT_TRUE(cache);

    showRow(reply.id);
    QQuickItem *body = finishedBody(reply.id);
    ASSERT_TRUE(body);
    QTextDocument *document = documentOf(body);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->toPlainText().contains(u"src/part_29_4.cpp"_s));
    int changes = 0;
    QObject::connect(document, &QTextDocument::contentsChange, document, [&] { ++changes; });

    QMetaObject::invokeMethod(listView(), "positionViewAtBeginning");
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    ASSERT_EQ(rowItem(reply.id), nullptr) << "the row should be out of the list by now";
    const int kept = cache->keptCount();
    EXPECT_GE(kept, 1);

    showRow(reply.id);
    EXPECT_EQ(finishedBody(reply.id), body);
    EXPECT_EQ(documentOf(body), document);
    EXPECT_EQ(changes, 0) << "the reply was rendered again";
    EXPECT_TRUE(isShown(body));
    EXPECT_LT(cache->keptCount(), kept);

    // Another theme shows every kept render in colours no longer used: they all go.
    QMetaObject::invokeMethod(listView(), "positionViewAtBeginning");
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    EXPECT_GE(cache->keptCount(), 1);
    m_world.setDark(!m_world.bridge().theme()->isDark());
    EXPECT_EQ(cache->keptCount(), 0);
}

TEST_F(MessageViewCostsTest, theWholeOfAHugeMessageShowsItsStartAtOnceAndTheRestSoonAfter)
{
    newChat();
    QString huge;
    for (int line = 0; huge.size() < 1'000'000; ++line)
        huge += u"Line %1 of a build log that an agent pasted whole into its answer.\n"_s.arg(line);
    const ChatMessage reply = add(MessageRole::assistant, huge);
    showList();
    ASSERT_TRUE(spinUntil([&] { return model()->rowCount() == 1; }));
    ASSERT_TRUE(waitUntilStill(m_shown->window()));
    QQuickItem *body = finishedBody(reply.id);
    ASSERT_TRUE(body);
    auto *view = body->findChild<MessageBodyView *>();
    ASSERT_TRUE(view);
    QTextDocument *document = documentOf(body);
    ASSERT_TRUE(document);
    ASSERT_FALSE(view->expandLabel().isEmpty());

    // The rest goes in by pieces of the same small size: each step of the fill stays within a frame
    // however much of the text is in already.
    qsizetype largestPiece = 0;
    QObject::connect(document, &QTextDocument::contentsChange, document,
        [&](int, int, int added) { largestPiece = std::max<qsizetype>(largestPiece, added); });
    model()->setExpanded(reply.id, true);
    // At once: the start of the text, and the rest on its way.
    EXPECT_TRUE(document->toPlainText().startsWith(u"Line 0 of a build log"_s));
    EXPECT_LT(document->characterCount(), 100'000);
    EXPECT_TRUE(view->filling());
    EXPECT_TRUE(view->expandLabel().isEmpty());

    largestPiece = 0;
    ASSERT_TRUE(spinUntil([&] { return !view->filling(); }, std::chrono::minutes(2)));
    EXPECT_LE(largestPiece, 8'192 + 1);
    EXPECT_EQ(document->characterCount() - 1, huge.size());
    const QString shown = document->toPlainText();
    qsizetype first = 0;
    while (first < huge.size() && first < shown.size() && shown.at(first) == huge.at(first))
        ++first;
    EXPECT_EQ(first, huge.size()) << shown.mid(first - 20, 60).toStdString() << "|"
                                  << huge.mid(first - 20, 60).toStdString();
}

// A reply whose rendering takes longer than a frame comes into the list by steps: the row is made
// with the start of it, and the rest goes in over the frames after, while the rows already in view
// stay where they are (the list runs upwards: the reply grows at its top, out of sight).
TEST_F(MessageViewCostsTest, aLongReplyComesInByStepsWhileTheRowsInViewStayPut)
{
    newChat();
    const QString text = tablesReply(200);
    std::vector<ChatMessage> later;
    const ChatMessage reply = showUnderShortMessages(text, &later);
    ASSERT_TRUE(waitUntilStill(m_shown->window()));

    ASSERT_TRUE(scrollUpUntilMade(reply.id));
    QQuickItem *body = finishedBody(reply.id);
    ASSERT_TRUE(body);
    auto *view = body->findChild<MessageBodyView *>();
    ASSERT_TRUE(view);
    QTextDocument *document = documentOf(body);
    ASSERT_TRUE(document);
    EXPECT_TRUE(view->filling());
    EXPECT_TRUE(document->toPlainText().startsWith(u"Step 0"_s));
    EXPECT_FALSE(document->toPlainText().contains(u"src/part_199_4.cpp"_s));

    // The rows in view, where the window draws them.
    QQuickItem *list = listView();
    const auto inView = [&] {
        QList<std::pair<QString, qreal>> rows;
        for (const ChatMessage &message : later) {
            QQuickItem *row = rowItem(message.id);
            if (!row)
                continue;
            const QRectF drawn = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            if (drawn.bottom() > 0 && drawn.top() < list->height())
                rows.append({message.id, drawn.top()});
        }
        return rows;
    };
    const auto before = inView();
    ASSERT_GE(before.size(), 3);
    int frames = 0;
    int moved = 0;
    QObject counting;
    QObject::connect(&m_shown->window(), &QQuickWindow::afterRendering, &counting, [&] {
        ++frames;
        if (inView() != before)
            ++moved;
    });
    ASSERT_TRUE(spinUntil([&] { return !view->filling(); }, std::chrono::seconds(20)));
    drawNow(m_shown->window());
    EXPECT_GE(frames, 2) << "the rest went in without frames between";
    EXPECT_EQ(moved, 0) << moved << " of " << frames << " frames moved the rows in view";
    EXPECT_EQ(inView(), before);
    EXPECT_TRUE(document->toPlainText().contains(u"src/part_199_4.cpp"_s));
    EXPECT_FALSE(view->decorations().isEmpty() && text.contains(u"```"_s));
}

// A body still putting its text in when its row goes is not kept: the row that shows the message
// next would show a part of it as all of it. It is made anew then, and goes in whole.
TEST_F(MessageViewCostsTest, aReplyStillGoingInWhenItsRowGoesIsNotKept)
{
    newChat();
    const ChatMessage reply = showUnderShortMessages(tablesReply(200));
    // Every render counts as long: only a body not yet whole may be let go.
    auto *cache = cacheKeepingEveryBody();
    ASSERT_TRUE(cache);
    ASSERT_TRUE(waitUntilStill(m_shown->window()));

    ASSERT_TRUE(scrollUpUntilMade(reply.id));
    auto *holder = qobject_cast<BodyHolder *>(findItem(rowItem(reply.id), u"finishedBody"_s));
    ASSERT_TRUE(holder && holder->body());
    const QString key = holder->key();
    ASSERT_TRUE(holder->body()->findChild<MessageBodyView *>()->filling());
    QMetaObject::invokeMethod(listView(), "positionViewAtBeginning");
    drawNow(m_shown->window());
    ASSERT_EQ(rowItem(reply.id), nullptr) << "the row should be out of the list by now";
    EXPECT_EQ(cache->take(key), nullptr) << "the body was kept before all of it was in";

    ASSERT_TRUE(scrollUpUntilMade(reply.id));
    QQuickItem *again = finishedBody(reply.id);
    ASSERT_TRUE(again);
    auto *view = again->findChild<MessageBodyView *>();
    ASSERT_TRUE(spinUntil([&] { return !view->filling(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(documentOf(again)->toPlainText().contains(u"src/part_199_4.cpp"_s));
}

// A long plain reply (past the markdown limit) is met at its end, in a list that runs upwards: its
// end goes in at once, the rest before it.
TEST_F(MessageViewCostsTest, aLongPlainReplyShowsItsEndAtOnce)
{
    newChat();
    QString log;
    for (int line = 0; log.size() < 50'000; ++line)
        log += u"Line %1 of a build log that an agent pasted whole into its answer.\n"_s.arg(line);
    log += u"The last line."_s;
    const ChatMessage reply = showUnderShortMessages(log);
    ASSERT_TRUE(waitUntilStill(m_shown->window()));

    ASSERT_TRUE(scrollUpUntilMade(reply.id));
    QQuickItem *body = finishedBody(reply.id);
    ASSERT_TRUE(body);
    auto *view = body->findChild<MessageBodyView *>();
    QTextDocument *document = documentOf(body);
    EXPECT_TRUE(view->filling());
    EXPECT_TRUE(document->toPlainText().endsWith(u"The last line."_s));
    EXPECT_FALSE(document->toPlainText().startsWith(u"Line 0 "_s));
    ASSERT_TRUE(spinUntil([&] { return !view->filling(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(document->toPlainText() == log);
}

} // namespace
