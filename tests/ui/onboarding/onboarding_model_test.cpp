/*
 * Tests OnboardingModel against a ViewWorld's scope, with its database, settings and fake file
 * picker. The fixture gives the model the world's scope, and its helpers count table rows, read
 * stored settings, rename tables to make a write fail and answer the folder picker. The tests move
 * through the three pages, gate the last page on consent, and check what finishing stores: the
 * onboarding flag, the consent, and a project with its first chat when a folder was picked. Waits
 * use spinUntil and spawnedTasksEnd, because the model's work runs in tasks.
 */
#include "ui/view_world.h"

#include "harness/async_helpers.h"
#include "harness/model_contract.h"
#include "harness/qt_printers.h"

#include "app/appearance_controller.h"
#include "app/data_providers.h"
#include "app/preferences_controller.h"
#include "app/workspace_controller.h"
#include "data/app_database.h"
#include "data/connection.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "ui/onboarding/onboarding_model.h"
#include "ui/shell/file_picker.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;
using testing_support::spinUntil;

namespace {

class OnboardingModelTest : public testing::Test
{
protected:
    OnboardingModelTest()
    {
        testing_support::checkModelContract(m_model.cards());
        m_model.setScope(&m_world.scope());
        m_folder = m_world.path(QStringLiteral("first-project"));
    }

    qint64 count(const QString &table)
    {
        // Counts rows by running SQL on the world's database; the table name is pasted into the
        // query, so only the fixed names the tests pass belong here.
        const auto database = m_world.scope().read(databaseProvider);
        return runTask(database->run([table](Connection &c) {
            return c.queryOne(QStringLiteral("SELECT count(*) FROM %1").arg(table))->integer(0);
        }));
    }

    std::optional<QString> stored(const char16_t *key)
    {
        // Yields nullopt when the key has no value, which the failure test reads as false.
        return runTask(m_world.scope().read(settingsRepositoryProvider)->getString(QString::fromUtf16(key)));
    }

    void renameTable(const QString &from, const QString &to)
    {
        const auto database = m_world.scope().read(databaseProvider);
        // Renaming a table away makes the model's next write to it fail, and renaming it back
        // restores it.
        runTask(database->run(
            [from, to](Connection &c) { c.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(from, to)); }));
    }

    void pick(const std::optional<QString> &answer)
    {
        FixedFilePicker &picker = m_world.filePicker();
        // The picker's count of picks shows when the model has asked it, so the wait ends after
        // this pick and not an earlier one.
        const int before = picker.picks();
        picker.setAnswer(answer);
        m_model.pickFolder();
        ASSERT_TRUE(spinUntil([&] { return picker.picks() == before + 1; }));
        // Waiting for spawned tasks as well lets the model take in the answer before the caller
        // reads chosenFolder.
        ASSERT_TRUE(testing_support::spawnedTasksEnd()) << "the pick did not end";
    }

    ViewWorld m_world;
    OnboardingModel m_model;
    QString m_folder;
};

TEST_F(OnboardingModelTest, PagesGoForwardBackAndSkipToTheLast)
{
    QSignalSpy finished(&m_model, &OnboardingModel::finished);
    EXPECT_EQ(m_model.page(), 0);
    // Back on the first page stays there; skip then goes straight to the last page, which shows no
    // skip and names its button Start.
    m_model.back();
    EXPECT_EQ(m_model.page(), 0);
    m_model.next();
    EXPECT_EQ(m_model.page(), 1);
    m_model.back();
    EXPECT_EQ(m_model.page(), 0);
    m_model.skip();
    EXPECT_EQ(m_model.page(), 2);
    EXPECT_FALSE(m_model.showsSkip());
    EXPECT_EQ(m_model.mainText(), "Start");
    // Without consent the last page's next does nothing.
    m_model.next();
    // Waiting for spawned tasks makes sure no finish was started in the background before the
    // checks that none is running.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_FALSE(m_model.finishing());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(m_model.mainEnabled());
    m_model.back();
    EXPECT_EQ(m_model.page(), 1);
}

TEST_F(OnboardingModelTest, TheInitialPageIsTakenOnceAtTheStart)
{
    OnboardingModel model;
    // classBegin and componentComplete play the QML engine's creation steps, and the initial page
    // is taken when creation completes.
    model.classBegin();
    model.setScope(&m_world.scope());
    model.setInitialPage(2);
    model.componentComplete();
    EXPECT_EQ(model.page(), 2);
    EXPECT_TRUE(model.showsBack());
    model.back();
    // After creation, setInitialPage is ignored, so the page stays at 1, where back left it.
    model.setInitialPage(0);
    EXPECT_EQ(model.page(), 1) << "a later initial page does not move the guide";
}

TEST_F(OnboardingModelTest, TheConsentBoxTogglesAndGatesStart)
{
    m_model.skip();
    EXPECT_FALSE(m_model.consentGiven());
    m_model.toggleConsent();
    EXPECT_TRUE(m_model.consentGiven());
    EXPECT_TRUE(m_model.mainEnabled());
    m_model.toggleConsent();
    EXPECT_FALSE(m_model.consentGiven());
    EXPECT_FALSE(m_model.mainEnabled());
    m_model.setConsent(true);
    // Setting the same consent twice leaves it given; only a false turns the main button off
    // again.
    m_model.setConsent(true);
    EXPECT_TRUE(m_model.consentGiven());
    m_model.setConsent(false);
    EXPECT_FALSE(m_model.mainEnabled());
}

TEST_F(OnboardingModelTest, ACancelledPickerKeepsTheEarlierFolder)
{
    pick(m_folder);
    EXPECT_EQ(m_model.chosenFolder(), m_folder);
    EXPECT_EQ(m_world.filePicker().lastAcceptLabel(), "Choose");
    // Both a cancelled picker (nullopt) and an empty answer keep the folder picked before.
    pick(std::nullopt);
    EXPECT_EQ(m_model.chosenFolder(), m_folder);
    pick(QString());
    EXPECT_EQ(m_model.chosenFolder(), m_folder);
}

TEST_F(OnboardingModelTest, FinishingStoresTheOnboardingTheConsentAndTheFirstProject)
{
    QSignalSpy finished(&m_model, &OnboardingModel::finished);
    const auto appearance = m_world.scope().read(appearanceProvider);
    // Waits until the stored onboarding flag is known, so the false that follows comes from
    // storage rather than from an unread state.
    ASSERT_TRUE(spinUntil([&] { return appearance->onboardingKnown(); }));
    ASSERT_FALSE(appearance->onboardingDone());
    pick(m_folder);
    m_model.skip();
    m_model.setConsent(true);
    m_model.next();
    // next on the last page with consent starts finishing, and the main button turns off at once.
    EXPECT_TRUE(m_model.finishing());
    EXPECT_FALSE(m_model.mainEnabled());
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(m_model.finishing()) << "the screen goes away; its button stays off";
    EXPECT_TRUE(appearance->onboardingDone());
    EXPECT_TRUE(appearance->consentAccepted());
    EXPECT_EQ(stored(settings_keys::onboardingDone), "true");
    // The consent is stored as a version, which readConsentAccepted turns back into accepted or
    // not.
    EXPECT_TRUE(settings_keys::readConsentAccepted(stored(settings_keys::consentVersion)));
    // A picked folder becomes one project with one chat, and the workspace opens that chat.
    EXPECT_EQ(count("projects"), 1);
    EXPECT_EQ(count("sessions"), 1);
    const auto workspace = m_world.scope().read(workspaceControllerProvider);
    EXPECT_FALSE(workspace->activeSessionId().isEmpty()) << "the new project's chat is open";
}

TEST_F(OnboardingModelTest, FinishingWithoutAFolderAddsNoProject)
{
    QSignalSpy finished(&m_model, &OnboardingModel::finished);
    m_model.skip();
    m_model.setConsent(true);
    // With no folder picked, finishing still stores the onboarding flag but adds no project.
    m_model.finish();
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(count("projects"), 0);
    EXPECT_EQ(stored(settings_keys::onboardingDone), "true");
}

TEST_F(OnboardingModelTest, ASecondPressWhileFinishingDoesNothing)
{
    QSignalSpy finished(&m_model, &OnboardingModel::finished);
    pick(m_folder);
    m_model.skip();
    m_model.setConsent(true);
    m_model.next();
    // The second next and the finish arrive while the first finish runs; only one finished signal
    // and one new chat may come of them.
    m_model.next();
    m_model.finish();
    // The wait ends on the first signal, so a second signal would still show in the count once all
    // tasks have ended.
    ASSERT_TRUE(spinUntil([&] { return finished.count() >= 1; }));
    // Whatever the presses started has ended.
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(count("sessions"), 1) << "the folder was added once";
}

TEST_F(OnboardingModelTest, AFailureWhileFinishingIsShownAndTheButtonComesBack)
{
    QSignalSpy finished(&m_model, &OnboardingModel::finished);
    const auto appearance = m_world.scope().read(appearanceProvider);
    pick(m_folder);
    m_model.skip();
    m_model.setConsent(true);
    // The projects table is gone from under the app: adding the folder fails.
    renameTable("projects", "projects_away");
    m_model.finish();
    // The model leaves finishing once adding the project fails, shows the failure and turns the
    // main button back on.
    ASSERT_TRUE(spinUntil([&] { return !m_model.finishing(); }));
    EXPECT_TRUE(m_model.failureText().startsWith("Could not add the project: ")) << m_model.failureText().toStdString();
    EXPECT_TRUE(m_model.mainEnabled());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(appearance->onboardingDone()) << "nothing is marked done when the project failed";
    // value_or reads a key that was never written as false, so both an unwritten flag and a false
    // flag pass.
    EXPECT_EQ(stored(settings_keys::onboardingDone).value_or("false"), "false");

    renameTable("projects_away", "projects");
    m_model.finish();
    // Checked before any wait: finish clears the old failure text as it starts, not when it ends.
    EXPECT_TRUE(m_model.failureText().isEmpty()) << "a new try clears the old failure";
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(count("projects"), 1);
    EXPECT_EQ(stored(settings_keys::onboardingDone), "true");
}

TEST_F(OnboardingModelTest, PermissionChoicesAreStoredAtOnceAndPlanReadsAsAsk)
{
    const auto preferences = m_world.scope().read(preferencesProvider);
    // Plan is stored directly through the preferences because the page cannot choose it, and the
    // page then shows it as ask.
    runTask(preferences->setPermissionMode(PermissionMode::plan));
    EXPECT_EQ(m_model.permissionChoice(), "ask");
    EXPECT_EQ(m_model.permissionMeaning(), "Agents read and answer; they do not change files.");
    m_model.choosePermission("fullAuto");
    ASSERT_TRUE(spinUntil([&] { return m_model.permissionChoice() == "fullAuto"; }));
    // The page's choice fullAuto is stored under the spelling full-auto.
    ASSERT_TRUE(spinUntil([&] { return stored(settings_keys::permissionMode) == "full-auto"; }));
    m_model.choosePermission("ask");
    ASSERT_TRUE(spinUntil([&] { return stored(settings_keys::permissionMode) == "ask"; }));
    EXPECT_EQ(preferences->state().permissionMode, PermissionMode::ask);
    m_model.choosePermission("plan");
    ASSERT_TRUE(testing_support::spawnedTasksEnd());
    // A plan choice is dropped, so after the tasks end the stored mode is still ask.
    EXPECT_EQ(preferences->state().permissionMode, PermissionMode::ask) << "plan is no choice of this page";
}

TEST_F(OnboardingModelTest, CardsForTheBuiltInAgents)
{
    // Cards arrive as the registry loads; only the three built-in agents get one, in this order.
    ASSERT_TRUE(spinUntil([&] { return m_model.cards()->rowCount() == 3; }));
    QStringList ids;
    for (const OnboardingCard &card : m_model.cards()->cards())
        ids << card.agentId;
    EXPECT_EQ(ids, QStringList({"claude", "codex", "gemini"}));
    // The world's fake agent is no built-in, but it is ready once checked.
    EXPECT_TRUE(spinUntil([&] { return m_model.summary() == "1 ready: Fake Agent"; }, std::chrono::seconds(10)))
        << m_model.summary().toStdString();
}

} // namespace
