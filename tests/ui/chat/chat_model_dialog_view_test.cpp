/*
 * Screenshots the chat model dialog for four cases: model chips, a refused name, an edited default
 * and a model list still being looked up. Each case can change its ViewWorld before the view
 * loads, through setUp, and act on the root item, through prepare, which mostly opens the dialog
 * through a QML method. The looking-up case's fake agent waits for a may-answer file, so the list
 * is still pending while the pictures are taken. The file is written after each case, and four
 * pictures are expected each time.
 */
#include "ui/view_world.h"

#include "app/agent_settings_controller.h"
#include "harness/async_helpers.h"
#include "runtime/provider_registry.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace view_testing;
using testing_support::runTask;

namespace {

// The help text expected when the agent has no default model of its own.
const QString help = QStringLiteral("Pick one or type any model name. Leave it empty to use the CLI's default. Other "
                                    "chats are not changed.");

void openDialog(QQuickItem *root)
{
    // Calls the QML function openDialog on the root item by name, through Qt's meta-object system.
    QMetaObject::invokeMethod(root, "openDialog");
}

} // namespace

TEST(ChatModelDialogView, InBothThemesAndSizes)
{
    struct Shot {
        const char *name;
        QString agentId;
        QString currentModel;
        std::function<void(ViewWorld &)> setUp;
        std::function<void(QQuickItem *)> prepare;
        QStringList expectedTexts;
    };
    const std::vector<Shot> shots {
        {"claude-chips", "claude", "opus", {}, openDialog,
            {"Claude Code model in this chat", "opus", "fable", "sonnet", help, "Cancel", "Use model"}},
        {"claude-refused", "claude", "", {},
            [](QQuickItem *root) {
                // Types a name with a space through the QML tryName function, so the refusal shows
                // under the field.
                QMetaObject::invokeMethod(root, "tryName", Q_ARG(QVariant, QStringLiteral("two words")));
            },
            {"Use letters, digits and . _ - : / @ [ ] only (no spaces).", "two words"}},
        {"codex-default", "codex", "",
            [](ViewWorld &world) {
                // The codex default is changed and saved before the view loads, so the dialog
                // opens showing it.
                auto agents = world.scope().read(agentSettingsProvider);
                auto codex = *world.scope().read(providerRegistryProvider)->byId("codex");
                codex.defaultModel = "gpt-5";
                runTask(agents->saveAgent(codex));
            },
            openDialog,
            {"Codex CLI model in this chat", "Default: gpt-5",
                "Pick one or type any model name. Leave it empty to use the default (gpt-5). Other chats are not "
                "changed."}},
        {"looking-up", "lister", "",
            [](ViewWorld &world) {
                // The fake agent's step script is kept in the world's lister directory.
                const QString script = world.path("lister") + "/models.steps";
                QFile file(script);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // The list comes only once the pictures are taken.
                file.write("wait-for " + world.path("lister").toUtf8() + "/may-answer\n");
                file.close();
                // A made-up agent whose run and model-list commands both start the fake agent, the
                // list command with the script above.
                ProviderConfig lister {.id = "lister",
                    .name = "Lister",
                    .runCommand = {FAKE_AGENT_PATH},
                    .modelArgs = {"--model", "{model}"},
                    .modelListCommand = {FAKE_AGENT_PATH, "--script", script}};
                runTask(world.scope().read(agentSettingsProvider)->saveAgent(lister));
            },
            openDialog, {"Lister model in this chat", "Looking up models…"}},
    };

    for (const Shot &shot : shots) {
        SCOPED_TRACE(shot.name);
        ViewWorld world;
        if (shot.setUp)
            shot.setUp(world);
        const QStringList written = takeScreenshots(world,
            {.family = QStringLiteral("chat"),
                .name = QStringLiteral("model-dialog-") + QString::fromLatin1(shot.name),
                .qml = QUrl::fromLocalFile(QStringLiteral(VIEW_TEST_QML_DIR "/ModelDialogShot.qml")),
                .properties = {{"agentId", shot.agentId}, {"currentModel", shot.currentModel}},
                .expectedTexts = shot.expectedTexts,
                .prepare = shot.prepare});
        EXPECT_EQ(written.size(), 4);
        // Written after every case, so the lister's pending model list can finish once its
        // pictures are taken.
        writeFile(world.path("lister") + "/may-answer", {});
    }
}
