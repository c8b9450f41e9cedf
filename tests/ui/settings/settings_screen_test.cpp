// The settings screen in a window over a real scope: "Show again", the minutes field as typed,
// and the pictures of every section.

#include "ui/agent_states_world.h"
#include "ui/view_items.h"

#include "app/agent_settings_controller.h"
#include "app/appearance_controller.h"
#include "app/preferences_controller.h"
#include "harness/async_helpers.h"
#include "runtime/provider_registry.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/appearance_model.h"

#include <QQmlProperty>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using namespace testing_support;

namespace {

const QUrl settingsScreenUrl(QStringLiteral("qrc:/qt/qml/Varnel/settings/SettingsScreen.qml"));

// A ShownView of the settings screen that finds items by name under its root and presses buttons
// by emitting their clicked signal.
class ShownSettings : public ShownView
{
public:
    explicit ShownSettings(ViewWorld &world)
        : ShownView(world, settingsScreenUrl)
    { }

    [[nodiscard]] QQuickItem *screen() const { return root(); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItem(root(), name); }
    void press(const QString &name)
    {
        QQuickItem *button = item(name);
        // A failed ASSERT here returns from press only, not from the calling test.
        ASSERT_NE(button, nullptr) << name.toStdString();
        // Emitting the signal directly involves no pointer events and no hit-testing.
        QMetaObject::invokeMethod(button, "clicked");
    }
};

// Scrolls the page so that the section's top is at the top of the window.
std::function<void(QQuickItem *)> scrolledTo(const QString &section)
{
    // The section name is captured by value, so the returned function outlives the caller's
    // string.
    return [section](QQuickItem *root) {
        auto *flick = findItem(root, "settings-scroll");
        auto *target = findItem(root, section);
        ASSERT_TRUE(flick && target);
        // Laid out at the window's new size first, or the section's place is the old size's.
        (void)root->window()->grabWindow();
        // The section's y in the flickable's content coordinates is the contentY that brings it to
        // the top.
        const qreal top = target->mapToItem(QQmlProperty::read(flick, "contentItem").value<QQuickItem *>(), {0, 0}).y();
        const qreal maxY = std::max<qreal>(0, QQmlProperty::read(flick, "contentHeight").toReal() - flick->height());
        // contentY is kept between 0 and contentHeight minus the view height, so a section near
        // the end scrolls only as far as the page goes. 8 pixels are left above the section.
        flick->setProperty("contentY", std::min(maxY, std::max<qreal>(0, top - 8)));
    };
}

} // namespace

TEST(SettingsScreenTest, ShowAgainClosesThePagesAndTheScreenAndStartsOnboarding)
{
    ViewWorld world;
    // Onboarding is finished first so that Show again can be seen to undo it.
    runTask(world.scope().read(appearanceProvider)->finishOnboarding());
    ASSERT_TRUE(world.bridge().appearance()->onboardingDone());
    ShownSettings shown(world);
    ASSERT_NE(shown.screen(), nullptr);
    QSignalSpy closed(shown.screen(), SIGNAL(closed()));

    // The licences page is opened first so that Show again is seen closing it.
    shown.press("open-licences");
    ASSERT_TRUE(shown.item("licences-page")->isVisible());
    shown.press("show-again");

    EXPECT_FALSE(shown.item("licences-page")->isVisible());
    EXPECT_EQ(closed.count(), 1);
    // The reset reaches the appearance model later, so the test spins until it shows.
    EXPECT_TRUE(spinUntil([&] { return !world.bridge().appearance()->onboardingDone(); }));
}

QStringList registryOrder(ViewWorld &world)
{
    QStringList ids;
    // The registry's configs come in their stored order.
    for (const auto &config : world.scope().read(providerRegistryProvider)->configs())
        ids << config->id;
    return ids;
}

// A press at the point and a move down by `by` in small steps, as a mouse does, still held; answers
// where the press was, in the window.
QPoint holdDown(QQuickItem *item, QPointF at, qreal by)
{
    QQuickWindow *window = item->window();
    const QPoint start = item->mapToScene(at).toPoint();
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(window, start + QPoint(0, int(by * step / 10)));
    return start;
}

// holdDown and a release there.
void dragDown(QQuickItem *item, QPointF at, qreal by)
{
    const QPoint start = holdDown(item, at, by);
    // The release is at the last point moved to.
    QTest::mouseRelease(item->window(), Qt::LeftButton, {}, start + QPoint(0, int(by)));
}

TEST(SettingsScreenTest, DraggingByTheHandleReordersTheAgentsAndOnlyTheHandleDrags)
{
    ViewWorld world;
    ShownSettings shown(world);
    ASSERT_TRUE(shown.ok());
    const QStringList before = registryOrder(world);
    ASSERT_EQ(before.size(), 4);
    QQuickItem *first = shown.item("agent-row-" + before[0]);
    ASSERT_NE(first, nullptr);
    // The layout is settled before the row height is read, so distances in rows are real.
    shown.settle();
    const qreal rowHeight = first->height();
    // A tap on a row emits editAgentRequested, so a drag must leave this count at zero.
    QSignalSpy editRequested(shown.screen(), SIGNAL(editAgentRequested(QString)));

    // Dragging the row's name instead of its handle moves nothing.
    dragDown(first, {first->width() / 3, rowHeight / 2}, 2 * rowHeight);
    // A reorder the drop had asked for would have been stored by then.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    ASSERT_TRUE(waitUntilStill(shown.window()));
    EXPECT_EQ(registryOrder(world), before);

    // The first row dropped two rows down lands below the third.
    dragDown(first, {18, rowHeight / 2}, 2 * rowHeight);
    const QStringList expected {before[1], before[2], before[0], before[3]};
    // The new order is stored later, so the test spins until the registry shows it.
    ASSERT_TRUE(spinUntil([&] { return registryOrder(world) == expected; }))
        << registryOrder(world).join(' ').toStdString();
    QList<int> priorities;
    for (const auto &config : world.scope().read(providerRegistryProvider)->configs())
        priorities << config->priority;
    // Priorities are renumbered from 1 in the new order.
    EXPECT_EQ(priorities, (QList<int> {1, 2, 3, 4}));
    EXPECT_EQ(editRequested.count(), 0) << "a drag is no tap";
}

// Where the row's drawn body is in the window, and the number it shows.
qreal bodyTop(QQuickItem *row)
{
    QQuickItem *body = findItem(row, "agent-row-body");
    // A row without a body gives -1, which fails every position check that follows.
    return body ? body->mapToScene({0, 0}).y() : -1;
}

QString shownPosition(QQuickItem *row)
{
    QQuickItem *number = findItem(row, "agent-position");
    return number ? number->property("text").toString() : QString();
}

TEST(SettingsScreenTest, WhileARowIsDraggedTheOthersMakeRoomWhereItWillDrop)
{
    ViewWorld world;
    ShownSettings shown(world);
    ASSERT_TRUE(shown.ok());
    const QStringList order = registryOrder(world);
    ASSERT_EQ(order.size(), 4);
    shown.settle();
    QList<QQuickItem *> rows;
    QList<qreal> tops;
    for (const QString &id : order) {
        rows << shown.item("agent-row-" + id);
        ASSERT_NE(rows.last(), nullptr);
        // Each row's place at rest, for comparing during and after the drag.
        tops << bodyTop(rows.last());
    }
    const qreal rowHeight = rows[0]->height();
    QQuickItem *slot = shown.item("agent-drop-slot");
    ASSERT_NE(slot, nullptr);
    // With nothing held, the drop slot is hidden.
    EXPECT_FALSE(slot->isVisible());

    // The first row held two rows down, not let go.
    QQuickWindow *window = &shown.window();
    // Held two rows down without a release, so the in-between layout can be measured.
    const QPoint start = holdDown(rows[0], {18, rowHeight / 2}, 2 * rowHeight);
    // Waits until the rows' moves have come to rest before their places are read.
    ASSERT_TRUE(waitUntilStill(*window));

    // The second and third rows stand one place up, the fourth stays, and the numbers follow.
    EXPECT_NEAR(bodyTop(rows[1]), tops[0], 0.5);
    EXPECT_NEAR(bodyTop(rows[2]), tops[1], 0.5);
    EXPECT_NEAR(bodyTop(rows[3]), tops[3], 0.5);
    EXPECT_EQ(shownPosition(rows[1]), "1");
    EXPECT_EQ(shownPosition(rows[2]), "2");
    EXPECT_EQ(shownPosition(rows[0]), "3");
    EXPECT_EQ(shownPosition(rows[3]), "4");
    // The open place is marked, under the held row.
    EXPECT_TRUE(slot->isVisible());
    // The slot is drawn 4 pixels below the top of the third place.
    EXPECT_NEAR(slot->mapToScene({0, 0}).y(), tops[2] + 4, 0.5);
    EXPECT_NEAR(bodyTop(rows[0]), tops[2], 0.5);

    // Let go: the order is stored and every row stands in its new place, with nothing shifted.
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(0, int(2 * rowHeight)));
    const QStringList expected {order[1], order[2], order[0], order[3]};
    ASSERT_TRUE(spinUntil([&] { return registryOrder(world) == expected; }));
    ASSERT_TRUE(waitUntilStill(*window));
    EXPECT_FALSE(slot->isVisible());
    EXPECT_NEAR(bodyTop(rows[1]), tops[0], 0.5);
    EXPECT_NEAR(bodyTop(rows[2]), tops[1], 0.5);
    EXPECT_NEAR(bodyTop(rows[0]), tops[2], 0.5);
    EXPECT_NEAR(bodyTop(rows[3]), tops[3], 0.5);
    EXPECT_EQ(shownPosition(rows[0]), "3");
}

TEST(SettingsScreenTest, DraggingShots)
{
    ViewWorld world;
    // prepare may run for several pictures, so held and start carry the previous hold from one
    // call to the next.
    bool held = false;
    QPoint start;
    takeScreenshots(world,
        {.family = "settings",
            .name = "agents-dragging",
            .qml = settingsScreenUrl,
            .expectedTexts = {"Agents", "Fake Agent"},
            .prepare = [&](QQuickItem *root) {
                QQuickWindow *window = root->window();
                // The last picture's drag is let go where it began, so the order stays as it is.
                if (held)
                    QTest::mouseRelease(window, Qt::LeftButton, {}, start);
                scrolledTo("section-agents")(root);
                (void)window->grabWindow();
                QQuickItem *first = nullptr;
                // Only the first config in registry order is taken, and its row is the one
                // dragged.
                for (const auto &config : world.scope().read(providerRegistryProvider)->configs()) {
                    first = findItem(root, "agent-row-" + config->id);
                    break;
                }
                ASSERT_NE(first, nullptr);
                // 1.6 rows puts the hold part-way between places.
                start = holdDown(first, {18, first->height() / 2}, 1.6 * first->height());
                held = true;
            }});
}

TEST(SettingsScreenTest, MinutesFieldCommitsOnEnterAndOnFocusLoss)
{
    ViewWorld world;
    ShownSettings shown(world);
    QQuickItem *field = shown.item("cooldown-minutes");
    ASSERT_NE(field, nullptr);
    // The field starts at the stored 60.
    ASSERT_EQ(field->property("text").toString(), "60");

    struct Case {
        const char *typed;
        bool enter;
        QString shown;
    };
    // 5000 clamps to 1440; the 0 and the blank are rejected and keep 1440; 15 is stored.
    const Case cases[] = {
        {"5000", true, "1440"},
        {"0", false, "1440"},
        {"", true, "1440"},
        {"15", false, "15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        field->forceActiveFocus();
        // Select all and then Backspace empties the field before the case's keys are typed.
        QMetaObject::invokeMethod(field, "selectAll");
        QTest::keyClick(&shown.window(), Qt::Key_Backspace);
        for (const char *key = c.typed; *key; ++key)
            QTest::keyClick(&shown.window(), *key);
        // Enter commits; otherwise moving focus to the screen takes it from the field, which also
        // commits.
        if (c.enter)
            QTest::keyClick(&shown.window(), Qt::Key_Return);
        else
            shown.screen()->forceActiveFocus();
        EXPECT_EQ(field->property("text").toString(), c.shown);
    }
    // Only the last commit, 15, is left stored.
    EXPECT_EQ(world.scope().read(preferencesProvider)->fallbackCooldownMinutes(), 15);
}

TEST(SettingsScreenTest, LicencesPageListsTheFontAndTheLibraries)
{
    ViewWorld world;
    const QStringList packages = world.bridge().noticePackages();
    for (const QString &name : {"Google Sans Flex", "Qt", "QCoro", "SQLite", "nlohmann::json", "md4c"}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(packages.contains(name));
        // More than 100 characters, so each notice holds real text and not just a name.
        EXPECT_GT(world.bridge().noticeText(name).size(), 100);
    }
    EXPECT_TRUE(world.bridge().noticeText("Google Sans Flex").contains("SIL OPEN FONT LICENSE"));
}

TEST(SettingsScreenTest, Shots)
{
    ViewWorld world;
    // Each picture is scrolled to its section and must show the listed texts.
    const struct {
        const char *name;
        const char *section;
        QStringList texts;
    } sections[] = {
        {"appearance", "section-appearance", {"Settings", "Appearance", "Theme", "Show again", "Agents", "Add agent"}},
        {"agents", "section-agents", {"Agents", "Fake Agent", "API key", "Off"}},
        {"behaviour", "section-behaviour",
            {"Behaviour", "How Varnel switches agents and what agents may do.", "Switch back to the preferred agent",
                "Wait when no reset time is given", "min", "Ask", "Edit files", "Full auto",
                "because Varnel runs agents without a terminal"}},
        {"instructions", "section-instructions", {"Skills", "Manage skills", "Instructions", "Saved"}},
        {"about", "section-about",
            {"Anonymous usage analytics", "Varnel counts how often it is opened", "About",
                "One chat for all your coding agents", "Terms: https://varnel.app/terms",
                "Privacy: https://varnel.app/privacy", "Support: support@varnel.app", "Open-source licenses"}},
    };
    for (const auto &s : sections) {
        takeScreenshots(world,
            {.family = "settings",
                .name = s.name,
                .qml = settingsScreenUrl,
                .expectedTexts = s.texts,
                .prepare = scrolledTo(s.section)});
    }
    // The instructions typed but not saved yet.
    takeScreenshots(world,
        {.family = "settings",
            .name = "instructions-typed",
            .qml = settingsScreenUrl,
            .expectedTexts = {"Instructions", "- Keep the tests green"},
            .prepare = [](QQuickItem *root) {
                scrolledTo("section-instructions")(root);
                QQuickItem *field = findItem(root, "global-instructions");
                // The field stays disabled until the instructions have loaded.
                ASSERT_TRUE(spinUntil([&] { return field->isEnabled(); }));
                field->setProperty("text", "- Keep the tests green\n- Never push to main");
                // Typed text differs from the saved text, so the button reads Save and is enabled.
                EXPECT_EQ(findItem(root, "instructions-save")->property("text").toString(), "Save");
                EXPECT_TRUE(findItem(root, "instructions-save")->isEnabled());
            }});
    takeScreenshots(world,
        {.family = "settings",
            .name = "licences",
            .qml = settingsScreenUrl,
            .expectedTexts = {"Open-source licenses", "Google Sans Flex", "QCoro"},
            .prepare = [](QQuickItem *root) {
                // The page is shown directly, not through its button.
                findItem(root, "licences-page")->setVisible(true);
            }});
}

TEST(SettingsScreenTest, ShotsOfAgentsInEveryStateAndTheProgramsFoundBesideThem)
{
    AgentStatesWorld agents;
    agents.waitForChecks();
    for (const char *at : {"section-agents", "detected-line"}) {
        takeScreenshots(agents.world(),
            {.family = "settings",
                .name = QStringLiteral("agents-states-%1").arg(at == QLatin1String("section-agents") ? "top" : "found"),
                .qml = settingsScreenUrl,
                .expectedTexts
                = {"Fake Agent", "Connected", QString::fromUtf8("Checking\u2026"), "Not installed", "Sign in needed",
                    "Limit reached", "Budget reached", "Off", "Also on this computer:", "aider", "goose"},
                .prepare = scrolledTo(at)});
    }
}

// The agents' group is rounded: the hover fill of its first and last rows keeps to the group's
// corners and outline, while a row in the middle fills its whole width.
TEST(SettingsScreenTest, TheHoverFillOfTheFirstAndLastAgentFollowsTheGroupsCorners)
{
    ViewWorld world;
    ShownSettings shown(world);
    ASSERT_TRUE(shown.ok());
    const QStringList order = registryOrder(world);
    ASSERT_GE(order.size(), 3);
    ASSERT_TRUE(waitUntilStill(shown.window()));
    // Away from every row first, for the picture without a hover fill.
    QTest::mouseMove(&shown.window(), QPoint(2, 2));
    ASSERT_TRUE(waitUntilStill(shown.window()));
    const QImage plain = shown.window().grabWindow();

    struct Case {
        QString agentId;
        // A corner point of the row (in its own coordinates) and whether the fill may reach it.
        std::function<QPointF(QQuickItem *)> corner;
        bool filled;
    };
    // The first row's top-left corner and the last row's bottom corners must stay unfilled, and so
    // must a middle row's left edge at x 0.2. A point near a middle row's top-left corner must be
    // filled.
    const Case cases[] = {
        {order.first(), [](QQuickItem *) { return QPointF(2, 2); }, false},
        {order.last(), [](QQuickItem *row) { return QPointF(2, row->height() - 3); }, false},
        {order.last(), [](QQuickItem *row) { return QPointF(row->width() - 3, row->height() - 3); }, false},
        // The group's outline stays drawn beside a hovered row.
        {order[1], [](QQuickItem *row) { return QPointF(0.2, row->height() / 2); }, false},
        {order[1], [](QQuickItem *) { return QPointF(2, 1); }, true},
    };
    for (const Case &c : cases) {
        QQuickItem *row = shown.item("agent-row-" + c.agentId);
        ASSERT_NE(row, nullptr);
        const QPointF corner = c.corner(row);
        SCOPED_TRACE(testing::Message() << c.agentId.toStdString() << " at " << corner.x() << "," << corner.y());
        // The hover is at a third of the width and half the height, clear of the corners being
        // judged.
        hover(row, QPointF(row->width() / 3, row->height() / 2));
        ASSERT_TRUE(waitUntilStill(shown.window()));
        const QImage hovered = shown.window().grabWindow();
        const QPoint middle = row->mapToScene(QPointF(row->width() / 2, 4)).toPoint();
        // A point near the row's top middle must change first, which proves that a hover fill is
        // drawn at all.
        ASSERT_NE(hovered.pixel(middle), plain.pixel(middle)) << "no hover fill under the pointer";
        const QPoint point = row->mapToScene(corner).toPoint();
        // A pixel counts as filled when hovering changes it from the plain picture.
        EXPECT_EQ(hovered.pixel(point) != plain.pixel(point), c.filled)
            << QColor(plain.pixel(point)).name().toStdString() << " became "
            << QColor(hovered.pixel(point)).name().toStdString();
    }
}
