// The onboarding guide in a window over a real scope: the pages as the keys and buttons move
// through them, the consent box, "Start", and the screenshots of every page with the built-in
// agents missing, signed out and ready.
#include "ui/view_items.h"

#include "harness/async_helpers.h"
#include "harness/qt_printers.h"

#include "app/agent_settings_controller.h"
#include "app/appearance_controller.h"
#include "app/data_providers.h"
#include "app/preferences_controller.h"
#include "app/provider_statuses_controller.h"
#include "data/app_database.h"
#include "data/connection.h"
#include "models/provider_config.h"
#include "runtime/provider_registry.h"
#include "ui/shell/file_picker.h"

#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using namespace testing_support;

namespace {

// Drives the onboarding screen's QML in a shown window over a ViewWorld scope, and checks what it
// shows and what it stores. ShownScreen wraps the view with lookups by object name, plus key and
// click helpers that settle the scene after each input. The tests walk tables of steps through it
// and assert the page, dots, buttons and model properties. setBuiltIns runs before a screen is
// shown: it saves the three built-in agents and waits until the status board has checked them.
// FAKE_AGENT_SCRIPT is process-wide shared state, so every test that sets it unsets it again.
const QUrl onboardingScreenUrl(QStringLiteral("qrc:/qt/qml/Varnel/onboarding/OnboardingScreen.qml"));

// How the built-in agents are found on this computer.
enum class Agents { missing, signedOut, ready };

// Stores the built-in agents enabled, checked through the fake agent program under their own
// program names, and waits for their checks. The world's own agent is switched off unless the
// built-ins are ready, so the summary speaks of the built-ins alone.
void setBuiltIns(ViewWorld &world, Agents agents)
{
    // A built-in agent keeps its own check commands; the fake agent program plays the script
    // named by the environment for each of them.
    const QString script = world.writeScript(QStringLiteral("check.steps"),
        agents == Agents::signedOut ? QByteArray("out {\"loggedIn\": false}\n") : QByteArray("out agent-cli 2.3.1\n"));
    // The variable stays set until the checks below have answered, because each check runs the
    // fake program and plays this script.
    qputenv("FAKE_AGENT_SCRIPT", script.toUtf8());
    const auto settings = world.scope().read(agentSettingsProvider);
    // config is a copy of each built-in, so changing enabled and the path only affects what
    // saveAgent stores.
    for (ProviderConfig config : AgentSettingsController::builtIns()) {
        config.enabled = true;
        // For missing, each agent points at a path named after its id under the world's folder,
        // such as nowhere/codex, which nothing here creates, so its check finds no program.
        config.customExecutablePath = agents == Agents::missing
            ? QDir(world.folder()).filePath(QStringLiteral("nowhere/") + config.id)
            : QStringLiteral(FAKE_AGENT_PATH);
        // runTask runs each save to its end before the next config, so all three are stored before
        // the board is polled below.
        runTask(settings->saveAgent(config));
    }
    if (agents != Agents::ready) {
        // byId is dereferenced without a check, so the world's registry must hold the fake agent.
        ProviderConfig fake = *world.scope().read(providerRegistryProvider)->byId(fakeAgentId);
        fake.enabled = false;
        runTask(settings->saveAgent(fake));
    }
    // Gemini's sign-in is not checked: it reads as ready once installed.
    const auto expected = [agents](const QString &id) {
        // Worked cases: missing gives notInstalled for all three; signedOut gives loginRequired
        // for claude and codex but connected for gemini; ready gives connected for all three.
        if (agents == Agents::missing)
            return ProviderState::notInstalled;
        if (agents == Agents::signedOut && id != QLatin1String("gemini"))
            return ProviderState::loginRequired;
        return ProviderState::connected;
    };
    const auto board = world.scope().read(providerStatusesProvider);
    // Polls for up to 15 seconds. Each built-in must have a status in its expected state, and the
    // board must no longer be refreshing, so a state that matches mid-round is not taken as the
    // final one.
    const bool checked = spinUntil(
        [&] {
            for (const char *id : {"claude", "codex", "gemini"}) {
                const ProviderStatus *status = board->state().status(QString::fromLatin1(id));
                // A built-in with no status yet counts as not checked.
                if (!status || status->state != expected(status->id))
                    return false;
            }
            return !board->isRefreshing();
        },
        std::chrono::seconds(15));
    if (!checked) {
        // On timeout, every status on the board is reported with its numeric state and detail, so
        // a failed run shows which agent stopped short.
        for (const auto &[id, status] : board->state().statuses)
            ADD_FAILURE() << id.toStdString() << ": " << int(status.state) << " "
                          << status.detail.value_or("").toStdString();
    }
    EXPECT_TRUE(checked) << "the built-in agents were not checked";
    // Reached even when the wait failed, because EXPECT_TRUE does not return, so the script never
    // carries over into another test.
    qunsetenv("FAKE_AGENT_SCRIPT");
}

// Shows the onboarding screen with startPage set as a QML property, and gives the tests its page,
// its model and its named items. key and click settle the scene after the input so the next
// assertion sees its result.
class ShownScreen : public ShownView
{
public:
    explicit ShownScreen(ViewWorld &world, int startPage = 0)
        : ShownView(world, onboardingScreenUrl, {{QStringLiteral("startPage"), startPage}})
    {
        // Focus goes to the root so that presses from key() reach the screen. This is skipped when
        // loading failed, which leaves the tests' ASSERT on ok() to report it.
        if (ok())
            root()->forceActiveFocus();
    }

    [[nodiscard]] QQuickItem *screen() const { return root(); }
    [[nodiscard]] int page() const { return root()->property("page").toInt(); }
    // Searches from the window's content item and returns null when no shown item carries the
    // name; the tests compare against null to check absence.
    [[nodiscard]] QQuickItem *item(const QString &name) { return findShown(window().contentItem(), name); }
    QQuickItem *waitFor(const QString &name)
    {
        QQuickItem *found = nullptr;
        // On timeout found stays null; click's ASSERT_NE then reports it.
        spinUntil([&] { return (found = item(name)) != nullptr; });
        return found;
    }
    [[nodiscard]] QObject *model() const { return root()->property("model").value<QObject *>(); }
    // Both dereference the main button without a check, so they are only called while it is shown.
    [[nodiscard]] bool mainEnabled() { return item(QStringLiteral("main-button"))->isEnabled(); }
    [[nodiscard]] QString mainText() { return item(QStringLiteral("main-button"))->property("text").toString(); }
    // Which dot is the long one.
    [[nodiscard]] int currentDot()
    {
        // There is one dot per page, three in all; -1 means none is marked current.
        for (int i = 0; i < 3; ++i) {
            QQuickItem *dot = item(QStringLiteral("dot-%1").arg(i));
            if (dot && dot->property("isCurrent").toBool())
                return i;
        }
        return -1;
    }

    void key(Qt::Key key)
    {
        press(key);
        settle();
    }
    void click(QQuickItem *target, QPointF at = {-1, -1})
    {
        // ASSERT_NE in a void helper returns from click only, so the calling test goes on but is
        // already failed.
        ASSERT_NE(target, nullptr);
        settle();
        // A negative x means no point was given, and the target's centre is clicked: for example,
        // a 200 by 40 button is clicked at (100, 20). Settling first lets earlier inputs finish
        // moving the target.
        view_testing::click(target, at.x() < 0 ? QPointF(target->width() / 2, target->height() / 2) : at);
        settle();
    }
    void click(const QString &name) { click(waitFor(name)); }
};

TEST(OnboardingScreenTest, TheKeysAndButtonsMoveThroughThePages)
{
    ViewWorld world;
    ShownScreen shown(world);
    ASSERT_TRUE(shown.ok());
    // Each row is an action followed by what must hold: the page number, whether Skip and Back are
    // shown, and the main button's text. The rows run in order on one screen, so each starts on
    // the page the row before left.
    const struct {
        const char *step;
        std::function<void()> act;
        int page;
        bool skip;
        bool back;
        QString main;
    } steps[] = {
        {"at the start", [] {}, 0, true, false, "Continue"},
        {"Left on the first page", [&] { shown.key(Qt::Key_Left); }, 0, true, false, "Continue"},
        {"Right", [&] { shown.key(Qt::Key_Right); }, 1, true, true, "Continue"},
        {"Left", [&] { shown.key(Qt::Key_Left); }, 0, true, false, "Continue"},
        {"Continue", [&] { shown.click(QStringLiteral("main-button")); }, 1, true, true, "Continue"},
        {"Back", [&] { shown.click(QStringLiteral("back")); }, 0, true, false, "Continue"},
        {"Skip", [&] { shown.click(QStringLiteral("skip")); }, 2, false, true, "Start"},
        {"Right without consent", [&] { shown.key(Qt::Key_Right); }, 2, false, true, "Start"},
        {"Left on the last page", [&] { shown.key(Qt::Key_Left); }, 1, true, true, "Continue"},
        {"Right twice",
            [&] {
                // The first Right goes from page 1 to 2; the second is on the last page without
                // consent, so the page stays at 2.
                shown.key(Qt::Key_Right);
                shown.key(Qt::Key_Right);
            },
            2, false, true, "Start"},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_EQ(shown.page(), s.page);
        // page() is read straight after the input, while the dot, Skip and the page item are
        // polled, so they may follow a few frames later.
        EXPECT_TRUE(spinUntil([&] { return shown.currentDot() == s.page; }));
        EXPECT_TRUE(spinUntil([&] { return (shown.item("skip") != nullptr) == s.skip; }));
        EXPECT_EQ(shown.item("back") != nullptr, s.back);
        EXPECT_EQ(shown.mainText(), s.main);
        EXPECT_TRUE(spinUntil([&] { return shown.item(QStringLiteral("page-%1").arg(s.page)) != nullptr; }));
    }
    // After the last row the screen is on page 2 without consent, so Start stays off and no
    // finishing has begun.
    EXPECT_FALSE(shown.mainEnabled());
    EXPECT_FALSE(shown.model()->property("finishing").toBool());
}

TEST(OnboardingScreenTest, OpenedOnTheLastPageStartNeedsTheConsentBox)
{
    ViewWorld world;
    // The fixed picker answers with this path whenever the screen asks for a folder.
    world.filePicker().setAnswer(world.path(QStringLiteral("shop")));
    ShownScreen shown(world, 2);
    ASSERT_TRUE(shown.ok());
    EXPECT_EQ(shown.page(), 2);
    EXPECT_EQ(shown.item("skip"), nullptr);
    ASSERT_NE(shown.item("back"), nullptr);
    EXPECT_EQ(shown.mainText(), "Start");
    EXPECT_FALSE(shown.mainEnabled());

    QQuickItem *consent = shown.waitFor(QStringLiteral("consent"));
    QObject *model = shown.model();
    // A tap on the box's text and one on its checkbox both change the consent.
    const struct {
        const char *where;
        std::function<void()> tap;
        bool given;
    } taps[] = {
        {"on the text", [&] { shown.click(consent, {consent->width() - 40, consent->height() / 2}); }, true},
        {"on the checkbox", [&] { shown.click(shown.item(QStringLiteral("consent-check"))); }, false},
        {"on the checkbox again", [&] { shown.click(shown.item(QStringLiteral("consent-check"))); }, true},
        {"on the border area", [&] { shown.click(consent, {4, 4}); }, false},
        {"Space with the box focused",
            [&] {
                // The last row leaves consent given, which the finishing steps below rely on.
                consent->forceActiveFocus();
                shown.key(Qt::Key_Space);
            },
            true},
    };
    for (const auto &t : taps) {
        SCOPED_TRACE(t.where);
        t.tap();
        // Start follows consent alone here, because no folder has been chosen yet at these steps.
        EXPECT_EQ(model->property("consentGiven").toBool(), t.given);
        EXPECT_EQ(shown.mainEnabled(), t.given);
    }

    // The folder box asks the fixed picker, which answers with the shop path; the test then checks
    // the accept label the screen asked the picker to show.
    shown.click(QStringLiteral("folder-box"));
    ASSERT_TRUE(spinUntil([&] { return !model->property("chosenFolder").toString().isEmpty(); }));
    EXPECT_EQ(world.filePicker().lastAcceptLabel(), "Choose");

    const auto appearance = world.scope().read(appearanceProvider);
    // With consent given, Right on the last page finishes onboarding, where in the first test it
    // left the page unchanged.
    shown.key(Qt::Key_Right);
    ASSERT_TRUE(spinUntil([&] { return appearance->onboardingDone(); }));
    EXPECT_TRUE(appearance->consentAccepted());
    EXPECT_FALSE(shown.mainEnabled()) << "Start stays off once finishing";
}

TEST(OnboardingScreenTest, TheChoicesAreStoredAtOnce)
{
    ViewWorld world;
    const auto preferences = world.scope().read(preferencesProvider);
    // plan is stored before the screen opens; the choice offers no plan segment and shows ask,
    // with plan's read-only meaning line.
    runTask(preferences->setPermissionMode(PermissionMode::plan));
    ShownScreen shown(world, 2);
    ASSERT_TRUE(shown.ok());
    QQuickItem *permission = shown.waitFor(QStringLiteral("permission-choice"));
    EXPECT_EQ(permission->property("currentValue").toString(), "ask");
    EXPECT_EQ(shown.item("permission-meaning")->property("text").toString(),
        "Agents read and answer; they do not change files.");
    // The segments are the choice's children in order: Ask, Edit files, Full auto.
    shown.click(permission, {permission->width() * 0.5, permission->height() / 2});
    // A click at half the width lands on the middle of the three segments, Edit files, which
    // stores autoEdit and swaps the meaning line.
    ASSERT_TRUE(spinUntil([&] { return preferences->state().permissionMode == PermissionMode::autoEdit; }));
    EXPECT_EQ(shown.item("permission-meaning")->property("text").toString(),
        "Agents can edit files. Restore points let you undo their changes.");

    const auto appearance = world.scope().read(appearanceProvider);
    QQuickItem *theme = shown.waitFor(QStringLiteral("theme-choice"));
    // A click 10 pixels from the right edge picks the last segment, dark; the click at half the
    // width then picks the middle one, light.
    shown.click(theme, {theme->width() - 10, theme->height() / 2});
    ASSERT_TRUE(spinUntil([&] { return appearance->state().themeMode == ThemeMode::dark; }));
    shown.click(theme, {theme->width() * 0.5, theme->height() / 2});
    ASSERT_TRUE(spinUntil([&] { return appearance->state().themeMode == ThemeMode::light; }));
}

TEST(OnboardingScreenTest, AFailureWhileFinishingIsShownAndStartComesBack)
{
    ViewWorld world;
    world.filePicker().setAnswer(world.path(QStringLiteral("shop")));
    ShownScreen shown(world, 2);
    ASSERT_TRUE(shown.ok());
    QObject *model = shown.model();
    // pickFolder is invoked on the model directly instead of through the folder box.
    QMetaObject::invokeMethod(model, "pickFolder");
    ASSERT_TRUE(spinUntil([&] { return !model->property("chosenFolder").toString().isEmpty(); }));
    // Clicking the centre of the consent box gives consent, as the tap on its text did above.
    shown.click(QStringLiteral("consent"));
    const auto database = world.scope().read(databaseProvider);
    // With the projects table renamed, adding the chosen folder as a project fails during
    // finishing.
    runTask(database->run([](Connection &c) { c.exec(QStringLiteral("ALTER TABLE projects RENAME TO away")); }));
    shown.click(QStringLiteral("main-button"));
    QQuickItem *failure = shown.waitFor(QStringLiteral("finish-failure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->property("text").toString().startsWith("Could not add the project: "));
    // Start is enabled again once finishing has failed, and onboarding is not marked done.
    EXPECT_TRUE(spinUntil([&] { return shown.mainEnabled(); }));
    EXPECT_FALSE(world.scope().read(appearanceProvider)->onboardingDone());
}

TEST(OnboardingScreenTest, ACardsConnectButtonAsksForTheAgentsConnectionDialog)
{
    ViewWorld world;
    ShownScreen shown(world, 1);
    ASSERT_TRUE(shown.ok());
    // The spy listens on the screen root; one click must emit connectRequested once, with the
    // agent's id.
    QSignalSpy asked(shown.screen(), SIGNAL(connectRequested(QString)));
    // The world's built-in agents are switched off: their cards offer "How to connect".
    QQuickItem *connect = shown.waitFor(QStringLiteral("connect-codex"));
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->property("text").toString(), "How to connect");
    shown.click(connect);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), "codex");
}

TEST(OnboardingScreenTest, CheckingAgainMovesNothingOnTheAgentsPage)
{
    ViewWorld world;
    // Claude and Codex are stored as signed out and Gemini as ready before the screen opens, so
    // connect-codex exists from the start.
    setBuiltIns(world, Agents::signedOut);
    ShownScreen shown(world, 1);
    ASSERT_TRUE(shown.ok());
    QQuickItem *codex = shown.waitFor(QStringLiteral("connect-codex"));
    ASSERT_NE(codex, nullptr);
    ASSERT_TRUE(waitUntilStill(shown.window()));
    // Records each card's scene y and height, or -1 for a card not shown, then the y of Check
    // again; equal lists mean nothing on the page moved or resized.
    const auto layout = [&] {
        QList<qreal> edges;
        for (const char *id : {"claude", "codex", "gemini"}) {
            QQuickItem *card = shown.item(QStringLiteral("card-") + QLatin1String(id));
            edges << (card ? card->mapToScene({0, 0}).y() : -1) << (card ? card->height() : -1);
        }
        edges << shown.item(QStringLiteral("check-again"))->mapToScene({0, 0}).y();
        return edges;
    };
    const QList<qreal> before = layout();

    // The checks are held until the test lets them answer, as signed out again.
    const QString release = QDir(world.folder()).filePath(QStringLiteral("release"));
    const QString script = world.writeScript(
        QStringLiteral("slow-check.steps"), "wait-for " + release.toUtf8() + "\nout {\"loggedIn\": false}\n");
    qputenv("FAKE_AGENT_SCRIPT", script.toUtf8());
    // checkAgain is invoked on the model, so only the checks themselves can change the layout.
    QMetaObject::invokeMethod(shown.model(), "checkAgain");
    const auto board = world.scope().read(providerStatusesProvider);
    // Codex reaching checking shows that the new round has started before the layout is compared.
    ASSERT_TRUE(spinUntil([&] {
        const ProviderStatus *status = board->state().status(QStringLiteral("codex"));
        return status && status->state == ProviderState::checking;
    }));
    ASSERT_TRUE(waitUntilStill(shown.window()));
    EXPECT_EQ(layout(), before) << "the page moved while the agents were checked";
    // The button stays in its place and waits for the answer.
    EXPECT_NE(shown.item(QStringLiteral("connect-codex")), nullptr);
    // codex is the item found before the round, so its disabled state and later re-enabled state
    // belong to the same button.
    EXPECT_FALSE(codex->isEnabled());

    // Creating the release file lets the held checks answer; the round then has up to 15 seconds
    // to end.
    writeFile(release, {});
    ASSERT_TRUE(spinUntil([&] { return !board->isRefreshing(); }, std::chrono::seconds(15)));
    qunsetenv("FAKE_AGENT_SCRIPT");
    ASSERT_TRUE(waitUntilStill(shown.window()));
    EXPECT_EQ(layout(), before);
    EXPECT_TRUE(codex->isEnabled());
}

// Screenshots.

struct PageShot {
    const char *name;
    Agents agents;
    // The page the screen opens on, passed as startPage.
    int page;
    // Texts the screenshot harness expects to find on the page.
    QStringList texts;
};

// Makes a fresh world for each shot, sets the agents, and passes the screen to takeScreenshots
// under the onboarding family. prepare, when given, is wrapped so the harness can call it with the
// root alone.
void shoot(const PageShot &shot, std::function<void(ViewWorld &, QQuickItem *)> prepare = {})
{
    ViewWorld world;
    setBuiltIns(world, shot.agents);
    std::function<void(QQuickItem *)> prepareRoot;
    if (prepare)
        prepareRoot = [&world, prepare](QQuickItem *root) {
            prepare(world, root);
        };
    takeScreenshots(world,
        {.family = QStringLiteral("onboarding"),
            .name = QString::fromLatin1(shot.name),
            .qml = onboardingScreenUrl,
            .properties = {{QStringLiteral("startPage"), shot.page}},
            .expectedTexts = shot.texts,
            .prepare = prepareRoot});
}

TEST(OnboardingScreenTest, ShotsOfTheAgentsPage)
{
    // All three shots open page 1, the agents page; only the agents' state and the texts expected
    // from it differ.
    const PageShot shots[] = {
        {"agents-missing", Agents::missing, 1,
            {"Connect your agents", "Claude Code", "Anthropic's coding agent", "Not installed",
                "Install it in a terminal:", "npm install -g @anthropic-ai/claude-code", "npm install -g @openai/codex",
                "npm install -g @google/gemini-cli", "Check again", "No agent is ready yet. You can still continue."}},
        {"agents-signed-out", Agents::signedOut, 1,
            {"Sign in needed", "Sign in from a terminal:", "claude auth login", "codex login", "How to connect",
                "Signing in with a personal Google account", "1 ready: Gemini CLI"}},
        {"agents-ready", Agents::ready, 1, {"Ready", "Sign-in and API key options", "4 ready: "}},
    };
    for (const PageShot &shot : shots) {
        SCOPED_TRACE(shot.name);
        shoot(shot);
    }
}

TEST(OnboardingScreenTest, ShotsOfTheWelcomeAndProjectPages)
{
    shoot({"welcome", Agents::ready, 0,
        {"One chat for all your coding agents", "Switches agent when one hits its usage limit",
            "The next agent gets the conversation and your changes", "Runs on your computer with your own CLI logins",
            "Limit reached", "Continues the task", "Skip", "Continue"}});
    shoot({"project", Agents::missing, 2,
        {"Pick your first project", "Choose folder", "What may agents do?", "Ask", "Edit files", "Full auto",
            "Agents read and answer; they do not change files.", "Appearance", "System", "Light", "Dark",
            "Varnel is not affiliated with or endorsed by Anthropic, OpenAI or Google.", "Terms: https://", "Back",
            "Start"}});
}

TEST(OnboardingScreenTest, ShotOfAChosenFolderAndAFailedStart)
{
    const auto prepare = [](ViewWorld &world, QQuickItem *root) {
        QObject *model = root->property("model").value<QObject *>();
        // The folder pick and the table rename happen only while no folder is chosen; consent and
        // finish run on every call.
        if (model->property("chosenFolder").toString().isEmpty()) {
            world.filePicker().setAnswer(world.path(QStringLiteral("projects/checkout-service")));
            QMetaObject::invokeMethod(model, "pickFolder");
            EXPECT_TRUE(spinUntil([&] { return !model->property("chosenFolder").toString().isEmpty(); }));
            const auto database = world.scope().read(databaseProvider);
            runTask(
                database->run([](Connection &c) { c.exec(QStringLiteral("ALTER TABLE projects RENAME TO away")); }));
        }
        QMetaObject::invokeMethod(model, "setConsent", Q_ARG(bool, true));
        QMetaObject::invokeMethod(model, "finish");
        // Waits until a failure text is set and finishing has ended, so the picture shows the
        // error with Start back.
        EXPECT_TRUE(spinUntil([&] {
            return !model->property("failureText").toString().isEmpty() && !model->property("finishing").toBool();
        }));
    };
    shoot({"project-failed", Agents::ready, 2, {"checkout-service", "Change", "Could not add the project: ", "Start"}},
        prepare);
}

} // namespace
