// The message body as the user meets it in the message list, against a real scope and the fake
// agent: every form (a user's bubble, a finished reply and its code, the live reply) drawn at its
// fractional size, a bubble as wide as its line, the code box round its code, a drag that
// selects the whole of a reply taller than the window, the right-click menu's Copy and Select
// all, and a tapped link copied with its toast.

#include "ui/chat/message_list_items.h"
#include "ui/view_items.h"

#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "data/project_repository.h"
#include "data/transcript_repository.h"
#include "harness/async_helpers.h"
#include "support/random_id.h"
#include "support/spawn.h"
#include "ui/chat/markdown_style.h"
#include "ui/chat/message_list_model.h"
#include "ui/kit/nobra_theme.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/toast_queue.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

// Named: a unity batch puts this file beside the other message tests and their helpers.
namespace body_screen {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::runTask;
using testing_support::spinUntil;

constexpr auto turnTime = std::chrono::seconds(30);

const QString sentence = u"The quick brown fox jumps over the lazy dog, and then over the fence."_s;
const QString code = u"configure_the_build_with_ninja_and_clang"_s;

// The text view of the body that the row shows.
QQuickItem *editOf(QQuickItem *row)
{
    return findItemIf(row, [](QQuickItem *item) { return item->inherits("QQuickTextEdit") && isShown(item); });
}

QTextDocument *documentOf(QQuickItem *edit)
{
    auto *document = qvariant_cast<QQuickTextDocument *>(edit->property("textDocument"));
    return document ? document->textDocument() : nullptr;
}

// Where a position of the text view's text is, in the text view's own coordinates.
QRectF rectOf(QQuickItem *edit, int position)
{
    QRectF rect;
    QMetaObject::invokeMethod(edit, "positionToRectangle", Q_RETURN_ARG(QRectF, rect), Q_ARG(int, position));
    return rect;
}

// Where a position of the text view's text is drawn in the window.
QRectF drawnRectOf(QQuickItem *edit, int position)
{
    return edit->mapRectToScene(rectOf(edit, position));
}

// How wide the ink of a run of text is drawn in the window's picture: from its first glyph's left
// edge to its last glyph's right edge, on the line the run starts on.
qreal drawnWidthOf(QQuickWindow &window, QQuickItem *edit, const QString &run)
{
    QTextDocument *document = documentOf(edit);
    const QTextCursor found = document ? document->find(run) : QTextCursor();
    if (found.isNull())
        return -1;
    const QRectF first = drawnRectOf(edit, found.selectionStart());
    const QRectF last = drawnRectOf(edit, found.selectionEnd());
    const QImage picture = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    const QRect area = QRectF(QPointF(first.left() - 6, first.top()), QPointF(last.right() + 6, first.bottom()))
                           .toAlignedRect()
                           .intersected(picture.rect());
    const QRgb ground = picture.pixel(area.left(), area.top());
    int left = area.right();
    int right = area.left();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int difference = std::abs(qRed(pixel) - qRed(ground)) + std::abs(qGreen(pixel) - qGreen(ground))
                + std::abs(qBlue(pixel) - qBlue(ground));
            if (difference > 150) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right >= left ? right - left + 1 : 0;
}

// The advance of the text in a font of the theme's family at a size that need not be whole.
qreal advanceAt(QFont font, qreal pixels, const QString &text)
{
    // Twice the size is whole for the sizes here; the font engine takes whole pixels only.
    return QFontMetricsF(fontOfPixelSize(font, 2 * pixels)).horizontalAdvance(text) / 2;
}

class MessageBodyScreenTest : public testing::Test
{
protected:
    MessageBodyScreenTest()
    {
        m_folder = m_world.path(u"project"_s);
        const auto projects = m_world.scope().read(projectRepositoryProvider);
        m_projectId = runTask(projects->addProject(m_folder)).project.id;
        newChat();
    }

    void newChat()
    {
        m_chatId = runTask(m_world.scope().read(projectRepositoryProvider)->createSession(m_projectId)).id;
    }

    ~MessageBodyScreenTest() override
    {
        if (m_shown)
            runTask(m_world.scope().read(chatControllerProvider, m_chatId)->stopStreaming());
    }

    ChatMessage add(MessageRole role, const QString &content)
    {
        return addChatMessage(m_world, m_chatId, role, content,
            role == MessageRole::assistant ? std::optional<QString>(u"claude"_s) : std::nullopt);
    }

    void show(int rows)
    {
        m_shown = std::make_unique<ShownView>(m_world,
            QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/MessageListPage.qml")),
            QVariantMap {{u"chatId"_s, m_chatId}});
        ASSERT_TRUE(m_shown->ok());
        ASSERT_TRUE(spinUntil([&] { return model()->rowCount() == rows; }));
        ASSERT_TRUE(waitUntilStill(m_shown->window()));
    }

    // A reply streams and stays live: the agent writes the steps, then waits.
    QQuickItem *streamLive(const QByteArray &steps, const QString &lastText)
    {
        m_world.setAgentScript(steps + "wait-for " + m_world.path(u"markers"_s).toUtf8() + "/never\n");
        show(0);
        auto controller = m_world.scope().read(chatControllerProvider, m_chatId);
        EXPECT_TRUE(spinUntil([&] { return !controller->state().isLoading; }));
        spawn(controller->sendMessage(u"Go"_s));
        EXPECT_TRUE(spinUntil([&] { return controller->streamingText().endsWith(lastText); }, turnTime));
        EXPECT_TRUE(waitUntilStill(m_shown->window()));
        return findShown(m_shown->root(), u"liveBody"_s);
    }

    [[nodiscard]] MessageListModel *model() const { return messageListModel(m_shown->root()); }
    [[nodiscard]] QQuickItem *list() const { return messageListView(m_shown->root()); }
    [[nodiscard]] QQuickItem *rowItem(const QString &messageId) const
    {
        return messageRowItem(m_shown->root(), messageId);
    }
    // Scrolls the list so that this point of the item is in the middle of the view.
    void bringToMiddle(QQuickItem *item, QPointF point)
    {
        QQuickItem *view = list();
        const qreal offset = item->mapToItem(view, point).y() - view->height() / 2;
        view->setProperty("contentY", view->property("contentY").toReal() + offset);
        ASSERT_TRUE(waitUntilStill(m_shown->window()));
    }

    ViewWorld m_world;
    QString m_folder;
    QString m_projectId;
    QString m_chatId;
    std::unique_ptr<ShownView> m_shown;
};

// The body style is 14.5 pixels and code 12.5: drawn at the whole size next to them, a line would
// be several pixels longer or shorter.
TEST_F(MessageBodyScreenTest, everyFormIsDrawnAtItsFractionalSize)
{
    struct Case {
        const char *form;
        QString run;
        QFont font;
        qreal pixels;
    };
    const QFont body = NobraTheme::textFont(TextRole::bodyMedium);
    const QFont mono = NobraTheme::monoStyle(12).font;
    const QList<Case> cases {
        {"a user's bubble", sentence, body, 14.5},
        {"a finished reply", sentence, body, 14.5},
        {"a finished reply's code", code, mono, 12.5},
    };
    const ChatMessage user = add(MessageRole::user, sentence);
    const ChatMessage reply = add(MessageRole::assistant, sentence + u"\n\n`"_s + code + u"`"_s);
    show(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        QQuickItem *edit = editOf(rowItem(c.form == cases.first().form ? user.id : reply.id));
        ASSERT_TRUE(edit);
        const qreal drawn = drawnWidthOf(m_shown->window(), edit, c.run);
        EXPECT_NEAR(drawn, advanceAt(c.font, c.pixels, c.run), 3);
        // The whole sizes either side are far enough apart to tell.
        ASSERT_GT(advanceAt(c.font, c.pixels + 0.5, c.run) - advanceAt(c.font, c.pixels, c.run), 6);
    }

    // The bubble is as wide as its line, with its padding, and the line is not broken.
    QQuickItem *bubbleEdit = editOf(rowItem(user.id));
    const qreal line = drawnWidthOf(m_shown->window(), bubbleEdit, sentence);
    QQuickItem *bubble = bubbleEdit->parentItem()->parentItem()->parentItem();
    EXPECT_NEAR(bubble->width() - 32, line, 3);
    EXPECT_EQ(drawnRectOf(bubbleEdit, 0).top(), drawnRectOf(bubbleEdit, int(sentence.size())).top());
}

TEST_F(MessageBodyScreenTest, theLiveReplyIsDrawnAtTheBodysSize)
{
    QQuickItem *body = streamLive("out " + sentence.toUtf8() + "\n", sentence + u'\n');
    ASSERT_TRUE(body);
    const qreal drawn = drawnWidthOf(m_shown->window(), editOf(body), sentence);
    EXPECT_NEAR(drawn, advanceAt(NobraTheme::textFont(TextRole::bodyMedium), 14.5, sentence), 3);
}

// The code box is drawn round its code: 12 pixels of room on the left of the code's first glyph,
// and the code's lines inside it.
TEST_F(MessageBodyScreenTest, theCodeBoxIsDrawnRoundItsCode)
{
    const ChatMessage reply = add(MessageRole::assistant, u"Build it:\n\n```\n"_s + code + u"\nninja -C build\n```"_s);
    show(1);
    QQuickItem *row = rowItem(reply.id);
    QQuickItem *edit = editOf(row);
    ASSERT_TRUE(edit);
    QQuickItem *box = findShown(row, u"decoration-code"_s);
    ASSERT_TRUE(box);
    const QRectF drawnBox = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    QTextDocument *document = documentOf(edit);
    const QTextCursor first = document->find(code);
    const QTextCursor last = document->find(u"ninja -C build"_s);
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(last.isNull());
    const QRectF codeStart = drawnRectOf(edit, first.selectionStart());
    const QRectF codeEnd = drawnRectOf(edit, last.selectionEnd());
    EXPECT_NEAR(codeStart.left() - drawnBox.left(), 12, 1.5);
    EXPECT_GT(codeStart.top(), drawnBox.top());
    EXPECT_LT(codeEnd.bottom(), drawnBox.bottom());
    EXPECT_NEAR(box->property("radius").toReal() * box->mapRectToScene(QRectF(0, 0, 1, 1)).width(), 8, 0.01);
}

// A drag from the first character to the last selects the whole of a reply taller than the window
// (the list scrolled under the held pointer, as the wheel scrolls it), in the live row and in a
// finished one; the right-click menu then copies it, and selects all.
TEST_F(MessageBodyScreenTest, aDragSelectsTheWholeReplyAndTheMenuCopiesIt)
{
    struct Case {
        const char *form;
        bool live;
    };
    for (const Case c : {Case {"the live reply", true}, Case {"a finished reply", false}}) {
        SCOPED_TRACE(c.form);
        m_shown.reset();
        QByteArray lines;
        QString text;
        for (int i = 0; i < 180; ++i) {
            const QString line = u"Line %1 of a reply that is longer than the window, with words."_s.arg(i);
            lines += "out " + line.toUtf8() + "\n";
            text += line + u'\n';
        }
        QQuickItem *body = nullptr;
        if (c.live) {
            body = streamLive(lines, text.right(20));
        } else {
            newChat();
            const ChatMessage reply = add(MessageRole::assistant, text.trimmed());
            show(1);
            body = rowItem(reply.id);
        }
        ASSERT_TRUE(body);
        QQuickItem *edit = editOf(body);
        ASSERT_TRUE(edit);
        const int length = edit->property("length").toInt();
        // Long enough to be drawn only where it is in sight, finished or live.
        ASSERT_GT(length, 10000);
        QQuickWindow &window = m_shown->window();

        bringToMiddle(edit, rectOf(edit, 0).center());
        // The middle of the first character's line: a press within a few pixels of the text view's
        // corner, this early in the test program's events, reads as the third click of a triple.
        const QPoint start = (drawnRectOf(edit, 0).center() + QPointF(1, 0)).toPoint();
        QTest::mousePress(&window, Qt::LeftButton, {}, start);
        QTest::mouseMove(&window, start + QPoint(20, 8));
        // Scrolled to the end while the button is held, then the pointer goes past the last line.
        QQuickItem *view = list();
        const qreal offset = edit->mapToItem(view, rectOf(edit, length).center()).y() - view->height() / 2;
        view->setProperty("contentY", view->property("contentY").toReal() + offset);
        drawNow(window);
        const QPoint past = (drawnRectOf(edit, length).bottomRight() + QPointF(40, 10)).toPoint();
        QTest::mouseMove(&window, past - QPoint(10, 0));
        QTest::mouseMove(&window, past);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, past);

        QTextCursor all(documentOf(edit));
        all.select(QTextCursor::Document);
        const QString whole = all.selectedText().replace(QChar::ParagraphSeparator, u'\n');
        EXPECT_EQ(edit->property("selectedText").toString(), whole);
        EXPECT_EQ(edit->property("selectedText").toString().size(), length);

        // Right click: Copy takes the selection to the clipboard.
        QGuiApplication::clipboard()->setText(u"before"_s);
        const QPoint inView = (drawnRectOf(edit, length - 5).center()).toPoint();
        QTest::mouseClick(&window, Qt::RightButton, {}, inView);
        ASSERT_TRUE(waitForOpenPopup(window));
        QQuickItem *copy = findItemIf(window.contentItem(),
            [](QQuickItem *item) { return item->property("text").toString() == u"Copy"_s && isShown(item); });
        ASSERT_TRUE(copy);
        EXPECT_NEAR(QLineF(copy->mapToScene(QPointF()), inView).length(), 0, 60) << "the menu opens at the pointer";
        click(copy);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), whole);

        // Select all, after a click that left nothing selected.
        QTest::mouseClick(&window, Qt::LeftButton, {}, inView);
        ASSERT_TRUE(edit->property("selectedText").toString().isEmpty());
        QTest::mouseClick(&window, Qt::RightButton, {}, inView);
        ASSERT_TRUE(waitForOpenPopup(window));
        QQuickItem *selectAll = findItemIf(window.contentItem(),
            [](QQuickItem *item) { return item->property("text").toString() == u"Select all"_s && isShown(item); });
        ASSERT_TRUE(selectAll);
        click(selectAll);
        EXPECT_EQ(edit->property("selectedText").toString(), whole);
        ASSERT_TRUE(waitUntilStill(window));
        if (c.live)
            runTask(m_world.scope().read(chatControllerProvider, m_chatId)->stopStreaming());
    }
}

// A tap on a link where it is drawn copies its address and says so; nothing is opened.
TEST_F(MessageBodyScreenTest, aTappedLinkIsCopiedWithItsToast)
{
    const ChatMessage reply = add(MessageRole::assistant, u"The store's API is at https://example.com/docs for now."_s);
    show(1);
    QQuickItem *edit = editOf(rowItem(reply.id));
    ASSERT_TRUE(edit);
    const QTextCursor link = documentOf(edit)->find(u"example.com"_s);
    ASSERT_FALSE(link.isNull());
    click(m_shown->window().contentItem(), drawnRectOf(edit, link.selectionStart() + 3).center());
    EXPECT_TRUE(spinUntil([&] { return m_world.clipboard().text() == u"https://example.com/docs"_s; }));
    EXPECT_TRUE(
        spinUntil([&] { return m_world.bridge().toasts()->current() == u"Link copied: https://example.com/docs"_s; }));
}

} // namespace body_screen
