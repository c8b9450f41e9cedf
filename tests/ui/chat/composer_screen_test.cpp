// The composer and the slash menu in a window over a real scope: the keys as a user presses
// them, and the screenshots with the menu open and with a queued message.

#include "ui/view_items.h"

#include "app/agent_settings_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/skill_providers.h"
#include "conversation/slash_commands.h"
#include "data/project_repository.h"
#include "harness/async_helpers.h"
#include "harness/qt_printers.h"
#include "support/spawn.h"
#include "ui/chat/composer_status.h"
#include "ui/chat/slash_menu_model.h"
#include "ui/kit/nobra_palette.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using namespace testing_support;

namespace {

const QUrl pageUrl = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ComposerPage.qml"));

// A project with two skills of its own, one chat in it, its controller loaded, and the slash menu
// fed as the chat pane feeds it: the enabled agents, the agent's models, the project's skills.
class ComposerScreen : public testing::Test
{
protected:
    ComposerScreen()
    {
        m_project = m_world.path(QStringLiteral("project"));
        writeFile(m_project + QStringLiteral("/.nobra/skills/review.md"),
            "---\nname: review\ndescription: Review the staged diff for bugs\n---\nLook at the diff.\n");
        writeFile(m_project + QStringLiteral("/.nobra/skills/summary.md"),
            "---\nname: summary\ndescription: Sum up what changed today\n---\nSum it up.\n");

        const auto projects = m_world.scope().read(projectRepositoryProvider);
        const AddedProject added = runTask(projects->addProject(m_project));
        m_chatId = runTask(projects->createSession(added.project.id)).id;
        m_chat = m_world.scope().watch(chatControllerProvider, m_chatId);
        EXPECT_TRUE(spinUntil([&] { return !m_chat->state().isLoading; })) << "the chat did not load";

        QList<SlashAgent> agents;
        for (const ProviderConfigPtr &config : m_world.scope().read(providerRegistryProvider)->configs()) {
            if (config->enabled)
                agents.append({config->id, config->name});
        }
        m_menu.setAgents(agents);
        m_menu.setModels({QStringLiteral("fast-1"), QStringLiteral("deep-2")});

        m_skills = m_world.scope().watch(skillsProvider, std::optional(m_project));
        EXPECT_TRUE(spinUntil([&] { return m_skills->hasValue(); })) << "the skills did not load";
        QList<SlashSkill> skills;
        for (const Skill &skill : m_skills->value().value_or(QList<Skill> {}))
            skills.append({skill.name, skill.description});
        m_menu.setSkills(skills);
    }

    // The page's properties from the chat's state, as the chat pane passes them on.
    [[nodiscard]] QVariantMap pageProperties()
    {
        const ChatState &state = m_chat->state();
        QString queued;
        if (state.waitingUntil)
            queued = queuedStatusLine(
                state.waitingForName.value_or(QString()), *state.waitingUntil, QDateTime::currentSecsSinceEpoch());
        return {
            {QStringLiteral("suggestions"), QVariant::fromValue(static_cast<QObject *>(&m_menu))},
            {QStringLiteral("streaming"), state.isStreaming},
            {QStringLiteral("inputEnabled"), !state.isLoading && state.workingDir.has_value()},
            {QStringLiteral("agentId"), state.activeProviderId},
            {QStringLiteral("agentName"), state.activeProviderName},
            {QStringLiteral("statusOverride"), queued},
        };
    }

    ViewWorld m_world;
    QString m_project;
    QString m_chatId;
    Watch<ChatController> m_chat;
    Watch<AsyncValue<QList<Skill>>> m_skills;
    SlashMenuModel m_menu;
};

// Types the text into the page's composer afresh, so that each picture starts from the same menu.
void setComposerText(QQuickItem *page, const QString &text)
{
    QObject *composer = page->property("composer").value<QObject *>();
    QMetaObject::invokeMethod(composer, "setText", Q_ARG(QVariant, QString()));
    QMetaObject::invokeMethod(composer, "setText", Q_ARG(QVariant, text));
}

// The round button as drawn: its tooltip and whether a tap does anything.
void expectButton(QQuickItem *page, const QString &tooltip, bool active)
{
    QObject *button = page->findChild<QObject *>(QStringLiteral("composerButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("tooltip").toString(), tooltip);
    EXPECT_EQ(button->property("active").toBool(), active);
}

// The page in a window of its own with the composer focused, for pressing keys.
class ShownPage : public ShownView
{
public:
    ShownPage(ViewWorld &world, const QVariantMap &properties)
        : ShownView(world, pageUrl, properties, {900, 600})
    {
        if (!ok())
            return;
        field()->forceActiveFocus();
        EXPECT_TRUE(spinUntil([&] { return field()->hasActiveFocus(); })) << "the field took no focus";
    }

    [[nodiscard]] QQuickItem *page() const { return root(); }
    [[nodiscard]] QQuickItem *field() const
    {
        return findItemIf(
            root(), [](QQuickItem *item) { return QByteArray(item->metaObject()->className()) == "QQuickTextEdit"; });
    }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItem(root(), name); }
    [[nodiscard]] QString text() const { return field()->property("text").toString(); }
    [[nodiscard]] int caret() const { return field()->property("cursorPosition").toInt(); }
    [[nodiscard]] QStringList sent() const { return root()->property("sent").toStringList(); }
};

TEST_F(ComposerScreen, TheMenusKeysReachTheMenuAndNeverTheField)
{
    ShownPage shown(m_world, pageProperties());
    ASSERT_TRUE(shown.ok());
    shown.type(QStringLiteral("/s"));
    ASSERT_TRUE(m_menu.open());
    ASSERT_EQ(m_menu.count(), 4) << "switch, skills, stop, summary";
    const int caret = shown.caret();

    shown.press(Qt::Key_Up);
    EXPECT_EQ(m_menu.selectedIndex(), 3) << "Up on the first row wraps to the last";
    shown.press(Qt::Key_Down);
    shown.press(Qt::Key_Down);
    EXPECT_EQ(m_menu.selectedIndex(), 1);
    EXPECT_EQ(shown.caret(), caret) << "the arrows moved the caret";
    EXPECT_EQ(shown.text(), QStringLiteral("/s"));

    // Escape hides the menu; the caret moving back and forth does not bring it back, a new
    // character does, with its first row highlighted.
    shown.press(Qt::Key_Escape);
    EXPECT_FALSE(m_menu.open());
    shown.press(Qt::Key_Left);
    shown.press(Qt::Key_Right);
    EXPECT_FALSE(m_menu.open());
    shown.type(QStringLiteral("k"));
    EXPECT_TRUE(m_menu.open());
    EXPECT_EQ(m_menu.selectedIndex(), 0);

    // Tab picks /skills, which runs at once.
    shown.press(Qt::Key_Tab);
    EXPECT_EQ(shown.text(), QStringLiteral("/skills"));
    EXPECT_EQ(shown.caret(), 7);
    EXPECT_EQ(shown.sent(), QStringList {QStringLiteral("/skills")});

    // Enter picks a command that takes an argument without sending it.
    shown.field()->setProperty("text", QString());
    shown.type(QStringLiteral("/pl"));
    shown.press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(shown.text(), QStringLiteral("/plan "));
    EXPECT_EQ(shown.sent(), QStringList {QStringLiteral("/skills")}) << "a pick sent the raw text";
    EXPECT_FALSE(m_menu.open()) << "\"/plan \" has no suggestions";
}

TEST_F(ComposerScreen, TheRowUnderThePointerIsTheOneEnterPicks)
{
    ShownPage shown(m_world, pageProperties());
    ASSERT_TRUE(shown.ok());
    shown.type(QStringLiteral("/s"));
    shown.settle();
    QQuickItem *stop = shown.item(QStringLiteral("slash-/stop"));
    ASSERT_NE(stop, nullptr);
    hover(stop);
    EXPECT_EQ(m_menu.selectedIndex(), 2);
    EXPECT_TRUE(stop->property("selected").toBool());

    // The keys move on from there while the pointer rests.
    shown.press(Qt::Key_Down);
    shown.settle();
    EXPECT_EQ(m_menu.selectedIndex(), 3) << "the resting pointer took the highlight back";

    // Also when the list scrolls a new row under the resting pointer.
    shown.field()->setProperty("text", QString());
    shown.type(QStringLiteral("/"));
    shown.settle();
    QQuickItem *first = shown.item(QStringLiteral("slash-/plan "));
    ASSERT_NE(first, nullptr);
    hover(first);
    EXPECT_EQ(m_menu.selectedIndex(), 0);
    shown.press(Qt::Key_Up);
    for (int frame = 0; frame < 5; ++frame)
        shown.settle();
    EXPECT_EQ(m_menu.selectedIndex(), 11) << "the row scrolled under the pointer took the highlight";

    shown.field()->setProperty("text", QString());
    shown.type(QStringLiteral("/s"));
    shown.settle();
    stop = shown.item(QStringLiteral("slash-/stop"));
    ASSERT_NE(stop, nullptr);
    hover(stop);
    shown.press(Qt::Key_Return);
    EXPECT_EQ(shown.text(), QStringLiteral("/stop"));
    EXPECT_EQ(shown.sent(), QStringList {QStringLiteral("/stop")});

    // A click on a row picks it.
    shown.field()->setProperty("text", QString());
    shown.type(QStringLiteral("/p"));
    shown.settle();
    QQuickItem *plan = shown.item(QStringLiteral("slash-/plan "));
    ASSERT_NE(plan, nullptr);
    click(plan);
    EXPECT_EQ(shown.text(), QStringLiteral("/plan "));
    EXPECT_EQ(shown.sent(), QStringList {QStringLiteral("/stop")});
}

TEST_F(ComposerScreen, EnterSendsAndShiftEnterBreaksTheLine)
{
    ShownPage shown(m_world, pageProperties());
    ASSERT_TRUE(shown.ok());
    shown.type(QStringLiteral("first"));
    shown.press(Qt::Key_Return, Qt::ShiftModifier);
    shown.type(QStringLiteral("second"));
    EXPECT_EQ(shown.text(), QStringLiteral("first\nsecond"));
    EXPECT_TRUE(shown.sent().isEmpty());

    shown.press(Qt::Key_Return);
    EXPECT_EQ(shown.sent(), QStringList {QStringLiteral("first\nsecond")});
    EXPECT_EQ(shown.text(), QStringLiteral("first\nsecond")) << "the composer clears only when the pane says so";

    shown.press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(shown.sent().size(), 2) << "keypad Enter is Enter";

    // While a reply streams Enter still hands the text on (the pane runs the commands allowed then).
    shown.page()->setProperty("streaming", true);
    shown.press(Qt::Key_Return);
    EXPECT_EQ(shown.sent().size(), 3);
    EXPECT_EQ(shown.text(), QStringLiteral("first\nsecond"));
}

TEST_F(ComposerScreen, TheFieldGrowsToTenLinesAndThenScrolls)
{
    ShownPage shown(m_world, pageProperties());
    ASSERT_TRUE(shown.ok());
    QQuickItem *composer = shown.page()->findChild<QQuickItem *>(QStringLiteral("composer"));
    ASSERT_NE(composer, nullptr);
    const auto heightWith = [&](const QString &text) {
        shown.field()->setProperty("text", text);
        shown.settle();
        return composer->height();
    };
    const qreal empty = heightWith(QString());
    QString text = QStringLiteral("line 1");
    const qreal oneLine = heightWith(text);
    EXPECT_NEAR(oneLine, empty, 1.0) << "the first character changed the height";
    QList<qreal> heights {oneLine};
    for (int line = 2; line <= 12; ++line) {
        text += QStringLiteral("\nline %1").arg(line);
        heights.append(heightWith(text));
    }
    // Lines 2 to 10 each add one spaced line (15 px text at 1.5); the eleventh and twelfth scroll.
    const qreal step = heights.at(1) - heights.at(0);
    EXPECT_GT(step, 22.0);
    for (int lines = 3; lines <= 10; ++lines)
        EXPECT_NEAR(heights.at(lines - 1) - heights.at(lines - 2), step, 1.0) << lines << " lines";
    EXPECT_EQ(heights.at(10), heights.at(9)) << "the eleventh line grew the field";
    EXPECT_EQ(heights.at(11), heights.at(9));
}

TEST_F(ComposerScreen, MenuShots)
{
    takeScreenshots(m_world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("composer-commands"),
            .qml = pageUrl,
            .properties = pageProperties(),
            .expectedTexts = {QStringLiteral("/switch"), QStringLiteral("<agent>"),
                QStringLiteral("Start a new chat in this project."), QStringLiteral("/review"),
                QStringLiteral("Review the staged diff for bugs"), QStringLiteral("skill"),
                QStringLiteral("Type / for commands \u00b7 Shift+Enter for a new line")},
            .prepare = [this](QQuickItem *root) {
                setComposerText(root, QStringLiteral("/"));
                // Two rows down, then three up past the top to the last row, then one more up: the
                // last row but one, scrolled into view.
                m_menu.move(1);
                m_menu.move(1);
                m_menu.move(-3);
                m_menu.move(-1);
            }});
    takeScreenshots(m_world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("composer-models"),
            .qml = pageUrl,
            .properties = pageProperties(),
            .expectedTexts = {QStringLiteral("fast-1"), QStringLiteral("deep-2"), QStringLiteral("default")},
            .prepare = [this](QQuickItem *root) {
                setComposerText(root, QStringLiteral("/model "));
                m_menu.move(1);
            }});
    takeScreenshots(m_world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("composer-agents"),
            .qml = pageUrl,
            .properties = pageProperties(),
            .expectedTexts = {QStringLiteral("Fake Agent"), QStringLiteral("fake")},
            .prepare = [](QQuickItem *root) {
                setComposerText(root, QStringLiteral("/switch "));
            }});
}

// While the agent writes its reply, the button stops it and the line says who replies.
TEST_F(ComposerScreen, ReplyingShots)
{
    m_world.setAgentScript("stdin\nout Looking at the imports\nsleep 30000\n");
    spawn(m_chat->sendMessage(QStringLiteral("Tidy the imports")));
    ASSERT_TRUE(spinUntil([&] { return !m_chat->streamingText().isEmpty(); }, std::chrono::seconds(20)));
    const QVariantMap properties = pageProperties();
    ASSERT_TRUE(properties.value(QStringLiteral("streaming")).toBool());
    takeScreenshots(m_world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("composer-replying"),
            .qml = pageUrl,
            .properties = properties,
            .expectedTexts = {QStringLiteral("Fake Agent is replying")},
            .prepare = [](QQuickItem *root) {
                setComposerText(root, QStringLiteral("And then the tests"));
                expectButton(root, QStringLiteral("Stop"), true);
            }});
    spawn(m_chat->stopStreaming());
    EXPECT_TRUE(spinUntil([&] { return !m_chat->state().isStreaming; }, std::chrono::seconds(10)));
}

// How far the colour is from the other, the largest of its three channels.
int colourDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The strongest ink of the item's text in the picture: how far its most distant pixel lies from
// the colour behind it.
int inkOf(const QImage &image, QQuickItem *item, QColor behind)
{
    const QRect area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    int ink = 0;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            ink = std::max(ink, colourDistance(image.pixelColor(x, y), behind));
    }
    return ink;
}

// The composer's looks: its box keeps the border outline while the field has the focus, the round
// button shows no highlight of its own while pressed, and a composer that takes no input is greyed.
TEST_F(ComposerScreen, TheBoxKeepsItsOutlineThePressShowsNothingAndDisabledIsGreyed)
{
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        m_world.setDark(dark);
        const NobraPalette palette = dark ? NobraPalette::dark() : NobraPalette::light();
        ShownPage shown(m_world, pageProperties());
        ASSERT_TRUE(shown.ok());
        shown.settle();
        QQuickItem *box = shown.item(QStringLiteral("composerBox"));
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(shown.field()->hasActiveFocus());
        QImage image = shown.window().grabWindow();
        const QPoint topEdge = box->mapToScene(QPointF(box->width() / 2, 0.2)).toPoint();
        EXPECT_LE(colourDistance(image.pixelColor(topEdge), palette.border), 12)
            << image.pixelColor(topEdge).name().toStdString();
        const int enabledHint = inkOf(image, shown.item(QStringLiteral("composerHint")), palette.surface);

        // Held down, the active send button looks as it does under the pointer.
        shown.type(QStringLiteral("Tidy up"));
        QQuickItem *button = shown.item(QStringLiteral("composerButton"));
        ASSERT_NE(button, nullptr);
        hover(button);
        ASSERT_TRUE(waitUntilStill(shown.window()));
        const QPoint rim = button->mapToScene(QPointF(button->width() / 2, 5)).toPoint();
        const QColor hovered = shown.window().grabWindow().pixelColor(rim);
        QTest::mousePress(&shown.window(), Qt::LeftButton, {}, button->mapToScene(QPointF(17, 17)).toPoint());
        ASSERT_TRUE(waitUntilStill(shown.window()));
        EXPECT_EQ(shown.window().grabWindow().pixelColor(rim), hovered);
        QTest::mouseRelease(&shown.window(), Qt::LeftButton, {}, button->mapToScene(QPointF(17, 17)).toPoint());

        // Without a project folder the hint is drawn fainter than in a composer that takes input.
        QVariantMap disabled = pageProperties();
        disabled.insert(QStringLiteral("inputEnabled"), false);
        ShownPage greyed(m_world, disabled);
        ASSERT_TRUE(greyed.ok());
        ASSERT_TRUE(waitUntilStill(greyed.window()));
        image = greyed.window().grabWindow();
        const int disabledHint = inkOf(image, greyed.item(QStringLiteral("composerHint")), palette.surface);
        EXPECT_LT(disabledHint * 4, enabledHint * 3) << disabledHint << " against " << enabledHint;
        QQuickItem *greyedBox = greyed.item(QStringLiteral("composerBox"));
        const QPoint greyedEdge = greyedBox->mapToScene(QPointF(greyedBox->width() / 2, 0.2)).toPoint();
        EXPECT_LE(colourDistance(image.pixelColor(greyedEdge), palette.border), 12);
    }
}

// A chat that is gone has no project folder: the field takes no input and cannot send.
TEST_F(ComposerScreen, DisabledShots)
{
    Watch<ChatController> gone = m_world.scope().watch(chatControllerProvider, QStringLiteral("no-such-chat"));
    ASSERT_TRUE(spinUntil([&] { return !gone->state().isLoading; }));
    ASSERT_FALSE(gone->state().workingDir.has_value());
    m_chat = std::move(gone);
    const QVariantMap properties = pageProperties();
    ASSERT_FALSE(properties.value(QStringLiteral("inputEnabled")).toBool());
    takeScreenshots(m_world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("composer-disabled"),
            .qml = pageUrl,
            .properties = properties,
            .expectedTexts = {QStringLiteral("Message Fake Agent")},
            .prepare = [](QQuickItem *root) {
                expectButton(root, QStringLiteral("Send"), false);
            }});
}

TEST_F(ComposerScreen, QueuedShots)
{
    // The only agent answers with its daily limit, so the message waits for the reset.
    ProviderConfig agent = *m_world.scope().read(providerRegistryProvider)->byId(fakeAgentId);
    agent.limitPatterns = {QStringLiteral("quota exceeded")};
    runTask(m_world.scope().read(agentSettingsProvider)->saveAgent(agent));
    const QDateTime reset = QDateTime::currentDateTimeUtc().addSecs(2 * 3600);
    m_world.setAgentScript(
        QStringLiteral("stdin\nerr Error: daily quota exceeded for this account. It resets at %1 (UTC).\nexit 1\n")
            .arg(reset.toString(Qt::ISODate))
            .toUtf8());
    spawn(m_chat->sendMessage(QStringLiteral("Tidy the imports")));
    ASSERT_TRUE(spinUntil([&] { return m_chat->state().waitingUntil.has_value(); }, std::chrono::seconds(20)))
        << m_chat->state().errorMessage.value_or(QStringLiteral("no error")).toStdString();

    const QVariantMap properties = pageProperties();
    const QString queued = properties.value(QStringLiteral("statusOverride")).toString();
    EXPECT_TRUE(queued.startsWith(QStringLiteral("Queued. Sends when Fake Agent resets ("))) << queued.toStdString();
    takeScreenshots(m_world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("composer-queued"),
            .qml = pageUrl,
            .properties = properties,
            .expectedTexts = {queued, QStringLiteral("Message Fake Agent")}});

    // Stopped, the chat is idle again: the typed lines make the send button active.
    spawn(m_chat->stopStreaming());
    ASSERT_TRUE(spinUntil([&] { return !m_chat->state().isStreaming; }));
    takeScreenshots(m_world,
        {.family = QStringLiteral("chat"),
            .name = QStringLiteral("composer-typing"),
            .qml = pageUrl,
            .properties = pageProperties(),
            .expectedTexts = {QStringLiteral("run the tests"),
                QStringLiteral("Type / for commands \u00b7 Shift+Enter for a new line")},
            .prepare = [](QQuickItem *root) {
                setComposerText(root, QStringLiteral("Next, once this is done:\nrun the tests\nand fix what fails"));
            }});
}

} // namespace
