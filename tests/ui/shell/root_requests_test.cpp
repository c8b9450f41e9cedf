// The root view in a window over a real scope, answering what its screens ask for: the settings
// page over the workspace, the agent editor, the connection dialog and the skills dialog; closing
// each returns to where the user was, "Show again" closes them all, and toasts float above them.

#include "ui/picture_checks.h"
#include "ui/shown_root.h"
#include "ui/view_items.h"
#include "ui/view_world.h"

#include "app/appearance_controller.h"
#include "app/chat/chat_controller.h"
#include "app/data_providers.h"
#include "app/workspace_controller.h"
#include "harness/async_helpers.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/appearance_model.h"
#include "ui/shell/file_picker.h"
#include "ui/shell/toast_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace view_testing;
using namespace Qt::StringLiterals;
using testing_support::letQueuedCallsRun;
using testing_support::runTask;
using testing_support::spinUntil;

TEST(RootRequests, EachRequestOpensItsDialogAndClosingReturns)
{
    struct Case {
        const char *name;
        bool fromSettings;
        std::function<void(ShownRoot &)> ask;
        const char *dialog;
        const char *property;
        // Empty: the chat's project folder.
        std::optional<QString> value;
    };
    const Case cases[] = {
        {"settings: add agent", true, [](ShownRoot &s) { s.click(u"add-agent"_s); }, "AgentEditorDialog", "agentId",
            u""_s},
        {"settings: edit a row", true,
            [](ShownRoot &s) { click(findItem(s.waitFor(u"agent-row-fake"_s), u"agent-edit"_s)); }, "AgentEditorDialog",
            "agentId", fakeAgentId},
        {"settings: a row's API key", true,
            [](ShownRoot &s) { click(findItem(s.waitFor(u"agent-row-fake"_s), u"agent-api-key"_s)); },
            "AgentConnectDialog", "agentId", fakeAgentId},
        {"settings: manage skills", true, [](ShownRoot &s) { s.click(u"manage-skills"_s); }, "SkillsDialog",
            "projectDir", u""_s},
        {"chat: /skills", false, [](ShownRoot &s) { send(s, u"/skills"_s); }, "SkillsDialog", "projectDir",
            std::nullopt},
        {"status panel: a program found", false,
            [](ShownRoot &s) { QMetaObject::invokeMethod(s.home(), "addAgentRequested", Q_ARG(QString, u"aider"_s)); },
            "AgentEditorDialog", "detectedExecutable", u"aider"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        finishOnboarding(world);
        const QString folder = openProject(world, u"shop"_s);
        ShownRoot shown(world);
        ASSERT_TRUE(shown.ok());
        ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"ChatScreen"_s; }));
        if (c.fromSettings) {
            ASSERT_TRUE(shown.openSettings());
            EXPECT_TRUE(shown.settings()->isVisible());
        }

        c.ask(shown);
        QObject *dialog = shown.waitForDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(typeName(dialog).toStdString(), c.dialog);
        EXPECT_EQ(dialog->property(c.property).toString(), c.value.value_or(folder));

        // Escape closes it, and the page under it is still there.
        shown.key(Qt::Key_Escape);
        EXPECT_TRUE(spinUntil([&] { return shown.dialogs().isEmpty(); }));
        EXPECT_EQ(shown.settings() != nullptr, c.fromSettings);
        EXPECT_EQ(typeName(shown.home()), u"ChatScreen"_s);
    }
}

TEST(RootRequests, SettingsBackReturnsToTheChat)
{
    ViewWorld world;
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(shown.openSettings());
    shown.click(u"settings-back"_s);
    ASSERT_TRUE(spinUntil([&] { return shown.settings() == nullptr; }));

    // Escape closes it too, and the chat screen was never rebuilt behind it.
    QQuickItem *chatScreen = shown.home();
    ASSERT_TRUE(shown.openSettings());
    shown.key(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown.settings() == nullptr; }));
    EXPECT_EQ(shown.home(), chatScreen);
}

TEST(RootRequests, ShowAgainClosesEveryPageAndDialogAndOpensTheWelcomePage)
{
    ViewWorld world;
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(shown.openSettings());
    shown.click(u"manage-skills"_s);
    QObject *skills = shown.waitForDialog();
    ASSERT_NE(skills, nullptr);
    // The dialogs are modal over the page, so its buttons are pressed as a program would.
    QMetaObject::invokeMethod(findItem(shown.settings(), u"open-licences"_s), "clicked");
    ASSERT_TRUE(spinUntil([&] { return findItem(shown.settings(), u"licences-page"_s)->isVisible(); }));
    // A dialog the skills dialog opened over itself goes with it.
    QMetaObject::invokeMethod(skills, "openEditor", Q_ARG(QVariant, QVariantMap {}), Q_ARG(QVariant, u""_s));
    QPointer<QObject> editor;
    ASSERT_TRUE(spinUntil([&] {
        editor = skills->property("editor").value<QObject *>();
        return editor && editor->property("opened").toBool();
    }));

    QQuickItem *showAgain = findItem(shown.settings(), u"show-again"_s);
    ASSERT_NE(showAgain, nullptr);
    QMetaObject::invokeMethod(showAgain, "clicked");

    EXPECT_TRUE(spinUntil([&] { return shown.dialogs().isEmpty(); }));
    EXPECT_TRUE(spinUntil([&] { return !editor || !editor->property("visible").toBool(); }));
    EXPECT_TRUE(spinUntil([&] { return shown.settings() == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"OnboardingScreen"_s; }));
    EXPECT_EQ(shown.home()->property("page").toInt(), 0);
    EXPECT_FALSE(world.scope().read(appearanceProvider)->onboardingDone());
}

TEST(RootRequests, AnOnboardingCardsConnectButtonOpensThatAgentsConnectionDialog)
{
    ViewWorld world;
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    ASSERT_TRUE(spinUntil([&] { return typeName(shown.home()) == u"OnboardingScreen"_s; }));
    ASSERT_TRUE(spinUntil([&] { return shown.window().activeFocusItem() != nullptr; }));
    shown.key(Qt::Key_Right);
    shown.click(u"connect-codex"_s);
    QObject *dialog = shown.waitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(typeName(dialog), u"AgentConnectDialog"_s);
    EXPECT_EQ(dialog->property("agentId").toString(), u"codex"_s);

    shown.key(Qt::Key_Escape);
    EXPECT_TRUE(spinUntil([&] { return shown.dialogs().isEmpty(); }));
    // Still on the agents page, and its keys still work.
    EXPECT_EQ(shown.home()->property("page").toInt(), 1);
}

// The toasts are drawn in the window, over everything, however the root came into it: the app
// makes the root view before it puts it into the window, as this test does.
TEST(RootRequests, ToastsAreDrawnInTheWindowAboveAnOpenDialog)
{
    ViewWorld world;
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    ShownRoot shown(world);
    ASSERT_TRUE(shown.ok());
    const auto shownToast = [&](const QString &text) -> QQuickItem * {
        QQuickItem *toast = nullptr;
        const bool came = spinUntil([&] {
            toast = findShown(shown.window().contentItem(), u"toast"_s);
            return toast && visibleTexts(toast).contains(text) && toast->opacity() == 1.0;
        });
        return came ? toast : nullptr;
    };

    // "/stop" with nothing running answers with a toast.
    send(shown, u"/stop"_s);
    QQuickItem *toast = shownToast(u"Nothing is running."_s);
    ASSERT_NE(toast, nullptr) << "no toast is shown in the window";
    EXPECT_TRUE(showsTextBox(shown.window().grabWindow(), toast)) << "the toast is not drawn";

    QMetaObject::invokeMethod(shown.home(), "skillsRequested", Q_ARG(QString, u""_s));
    QObject *dialog = shown.waitForDialog();
    ASSERT_NE(dialog, nullptr);
    world.bridge().toasts()->show(u"Saved"_s);
    toast = shownToast(u"Saved"_s);
    ASSERT_NE(toast, nullptr);
    // Drawn over the dialog and its dimming, not under them.
    EXPECT_TRUE(showsTextBox(shown.window().grabWindow(), toast)) << "the toast is covered";
    QQuickItem *toastLayer = toast->parentItem();
    QQuickItem *overlay = toastLayer->parentItem();
    QQuickItem *popupItem = dialog->property("contentItem").value<QQuickItem *>();
    while (popupItem && popupItem->parentItem() != overlay)
        popupItem = popupItem->parentItem();
    ASSERT_NE(popupItem, nullptr) << "the dialog and the toast are not on one layer";
    EXPECT_GT(toastLayer->z(), popupItem->z());
}

// The fallback dialog Qt Quick Dialogs shows in the window (a popup of its own types), or null.
QObject *fallbackDialog(QQuickWindow &window)
{
    const QList<QObject *> popups = visiblePopups(window);
    for (QObject *popup : popups) {
        if (popup->inherits("QQuickFolderDialogImpl") || popup->inherits("QQuickFileDialogImpl"))
            return popup;
    }
    return nullptr;
}

// The pickers' real dialogs, made as the app makes them, in the test's display: each opens in the
// window in the app's theme over the dimmed window, and answers what the user picks in it.
TEST(RootRequests, EachPickerOpensItsRealDialogInTheWindow)
{
    struct Case {
        const char *name;
        // The file in the folder the dialog is pointed at ("" for the folder picker: the folder).
        const char *file;
        QString button;
        std::function<QCoro::Task<std::optional<QString>>(DialogFilePicker &)> pick;
    };
    const Case cases[] = {
        {"folder", "", u"Add Project"_s,
            [](DialogFilePicker &picker) {
                return picker.pickFolder(u"Add Project"_s, u"Add Project"_s);
            }},
        {"markdown", "review.md", u"Open"_s,
            [](DialogFilePicker &picker) {
                return picker.pickFile(u"Import a skill"_s, u"Markdown"_s, {u"*.md"_s});
            }},
        {"program", "aider", u"Use this program"_s,
            [](DialogFilePicker &picker) {
                return picker.pickProgram(u"Choose the agent's program"_s, u"Use this program"_s);
            }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        finishOnboarding(world);
        openProject(world, u"shop"_s);
        // The folder the dialog shows holds one entry: the one the user picks.
        const QString shown = world.path(u"picks/"_s + QString::fromLatin1(c.name));
        const QString file = QString::fromLatin1(c.file);
        const QString picked
            = file.isEmpty() ? world.path(u"picks/"_s + QString::fromLatin1(c.name) + u"/site"_s) : shown + u'/' + file;
        if (!file.isEmpty())
            writeFile(picked, "# Review\n");
        ShownRoot root(world);
        ASSERT_TRUE(root.ok());
        DialogFilePicker picker(&world.engine());
        // The dialog opens in the working folder: there, the user picks its one entry.
        const QString workingFolder = QDir::currentPath();
        QDir::setCurrent(shown);
        QCoro::Task<std::optional<QString>> answer = c.pick(picker);
        ASSERT_TRUE(spinUntil([&] { return picker.openDialog() != nullptr; })) << "the dialog was not made";
        const auto button = [&]() -> QQuickItem * {
            return findItemIf(root.window().contentItem(), [&](QQuickItem *item) {
                return isShown(item) && item->inherits("QQuickAbstractButton")
                    && item->property("text").toString() == c.button;
            });
        };
        ASSERT_TRUE(spinUntil([&] { return button() != nullptr; })) << "the dialog is not shown in the window";

        // The user selects the entry: its row is the selected one in the pictures.
        const QString entry = QFileInfo(picked).fileName();
        QQuickItem *row = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            row = findItemIf(root.window().contentItem(), [&](QQuickItem *item) {
                return isShown(item) && item->inherits("QQuickAbstractButton")
                    && item->property("fileName").toString() == entry;
            });
            return row != nullptr;
        })) << "the folder's entry is not listed: "
            << visibleTexts(root.window().contentItem()).join(u" | "_s).toStdString();
        view_testing::click(row);

        for (const bool dark : {true, false}) {
            world.setDark(dark);
            for (const QSize size : {QSize(1280, 820), QSize(900, 600)}) {
                root.window().resize(size);
                root.root()->setSize(QSizeF(size));
                ASSERT_TRUE(letQueuedCallsRun());
                const QImage picture = root.window().grabWindow();
                const QString label = u"%1-%2-%3x%4"_s.arg(QString::fromLatin1(c.name), dark ? u"dark"_s : u"light"_s,
                    QString::number(size.width()), QString::number(size.height()));
                const QString pictures = QStringLiteral(VARNEL_BUILD_DIR "/screenshots/dialogs/");
                QDir().mkpath(pictures);
                EXPECT_TRUE(picture.save(pictures + label + u".png"_s));
                SCOPED_TRACE(label.toStdString());
                const Theme &theme = *world.bridge().theme();
                const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
                QObject *fallback = fallbackDialog(root.window());
                ASSERT_NE(fallback, nullptr) << "no fallback dialog is shown";
                auto *frame = fallback->property("background").value<QQuickItem *>();
                ASSERT_NE(frame, nullptr);
                const QRect dialogArea = frame->mapRectToScene(QRectF(QPointF(0, 0), frame->size())).toAlignedRect();

                // The dialog is drawn in the app's surface colour and its greys: no accent of
                // another palette's.
                qint64 onSurface = 0;
                int coloured = 0;
                for (int y = dialogArea.top(); y <= dialogArea.bottom(); ++y) {
                    for (int x = dialogArea.left(); x <= dialogArea.right(); ++x) {
                        const QRgb pixel = pixels.pixel(x, y);
                        onSurface += QColor(pixel) == theme.surface() ? 1 : 0;
                        const int chroma = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)})
                            - std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
                        coloured += chroma > 16 ? 1 : 0;
                    }
                }
                EXPECT_GT(onSurface * 2, qint64(dialogArea.width()) * dialogArea.height())
                    << "not in the app's colours";
                EXPECT_EQ(coloured, 0) << "a colour not of the app's palette in the dialog";

                // The window behind is dimmed as the kit's dialogs dim it.
                const double dim = dark ? 0.55 : 0.3;
                const QColor behind = theme.sidebarBackground();
                const QColor dimmed = pixels.pixel(2, 2);
                EXPECT_NEAR(dimmed.red(), behind.red() * (1 - dim), 2) << "the window behind is not dimmed";
                EXPECT_NEAR(dimmed.green(), behind.green() * (1 - dim), 2);
                EXPECT_NEAR(dimmed.blue(), behind.blue() * (1 - dim), 2);

                // The path in the bar and the selected row read well on what they are drawn on.
                QQuickItem *pathBar = findItemIf(frame->parentItem(),
                    [](QQuickItem *item) { return isShown(item) && item->inherits("QQuickFolderBreadcrumbBar"); });
                ASSERT_NE(pathBar, nullptr);
                QQuickItem *folderInPath = findItemIf(pathBar, [](QQuickItem *item) {
                    return isShown(item) && item->inherits("QQuickText")
                        && item->property("text").toString() == u"picks"_s;
                });
                ASSERT_NE(folderInPath, nullptr) << visibleTexts(pathBar).join(u" | "_s).toStdString();
                EXPECT_GE(drawnTextContrast(picture, folderInPath), 4.5) << "the path cannot be read";
                QQuickItem *selected = findItemIf(frame->parentItem(), [&](QQuickItem *item) {
                    return isShown(item) && item->inherits("QQuickAbstractButton")
                        && item->property("fileName").toString() == QFileInfo(picked).fileName();
                });
                ASSERT_NE(selected, nullptr);
                ASSERT_TRUE(selected->property("highlighted").toBool()) << "the entry is not the selected row";
                QQuickItem *selectedName = findItemIf(selected, [&](QQuickItem *item) {
                    return item->inherits("QQuickText")
                        && item->property("text").toString() == QFileInfo(picked).fileName();
                });
                ASSERT_NE(selectedName, nullptr);
                EXPECT_GE(drawnTextContrast(picture, selectedName), 4.5) << "the selected row cannot be read";
                // And in the theme shown, not in the one it was made in: its fill is on the
                // surface's side of the text colour.
                const QColor rowFill = drawnGround(picture, selected);
                EXPECT_LT(contrastRatio(rowFill, theme.surface()), contrastRatio(rowFill, theme.textPrimary()))
                    << "the selected row is in the other theme's colours: " << rowFill.name().toStdString();
            }
        }

        // A path typed into the bar (Ctrl+L opens its field with the whole path selected) reads
        // well on its selection, in both themes.
        for (const bool dark : {true, false}) {
            SCOPED_TRACE(dark ? "typing a path, dark" : "typing a path, light");
            world.setDark(dark);
            QTest::keyClick(&root.window(), Qt::Key_L, Qt::ControlModifier);
            QQuickItem *field = nullptr;
            ASSERT_TRUE(spinUntil([&] {
                field = findItemIf(root.window().contentItem(), [](QQuickItem *item) {
                    return isShown(item) && item->inherits("QQuickTextField") && item->hasActiveFocus();
                });
                return field && !field->property("selectedText").toString().isEmpty();
            })) << "the path bar's field did not open with its path selected";
            ASSERT_TRUE(letQueuedCallsRun());
            QRectF first;
            QRectF last;
            QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, first),
                Q_ARG(int, field->property("selectionStart").toInt()));
            QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, last),
                Q_ARG(int, field->property("selectionEnd").toInt()));
            // Inside the selection's edges (its line is centred in the field), so that only its
            // fill and its glyphs are counted.
            const qreal middle = field->height() / 2;
            const QRectF selection = field->mapRectToScene(
                QRectF(QPointF(first.left() + 2, middle - 5), QPointF(last.left() - 2, middle + 5)));
            EXPECT_GE(drawnTextContrast(root.window().grabWindow(), selection), 4.5)
                << "the selected path cannot be read";
            // Escape in the field leaves it, not the dialog.
            QTest::keyClick(&root.window(), Qt::Key_Escape);
            ASSERT_TRUE(spinUntil([&] { return !isShown(field); })) << "the path bar's field did not close";
            ASSERT_NE(picker.openDialog(), nullptr) << "the dialog closed with the field";
        }

        view_testing::click(button());
        EXPECT_EQ(runTask(std::move(answer)), std::optional<QString>(picked));
        QDir::setCurrent(workingFolder);
        // The dialog Qt made for the pick goes with it, not with the window.
        ASSERT_TRUE(testing_support::letDeferredDeletesRun());
        const auto left = root.window().findChildren<QObject *>(QString(), Qt::FindDirectChildrenOnly);
        EXPECT_TRUE(std::none_of(left.cbegin(), left.cend(), [](QObject *child) {
            return child->inherits("QQuickFolderDialogImpl") || child->inherits("QQuickFileDialogImpl");
        })) << "the fallback dialog stays with the window after the pick";
    }
}

// A picker of the app open over the root view, as the user meets it: the rows it lists, its
// buttons, the folder it shows.
class OpenPicker
{
public:
    OpenPicker(ShownRoot &root, QString confirmLabel)
        : m_root(root)
        , m_confirmLabel(std::move(confirmLabel))
    { }

    [[nodiscard]] QObject *fallback() { return fallbackDialog(m_root.window()); }
    [[nodiscard]] QString folderShown() { return fallback()->property("currentFolder").toUrl().toLocalFile(); }

    // The rows shown in the dialog's list, each a folder or a file.
    [[nodiscard]] QList<QQuickItem *> rows()
    {
        QList<QQuickItem *> found;
        QObject *dialog = fallback();
        collectRows(dialog ? dialog->property("contentItem").value<QQuickItem *>() : nullptr, found);
        return found;
    }
    [[nodiscard]] QStringList names(bool highlightedOnly)
    {
        QStringList result;
        for (QQuickItem *row : rows()) {
            if (!highlightedOnly || row->property("highlighted").toBool())
                result.append(row->property("fileName").toString());
        }
        result.sort();
        return result;
    }
    [[nodiscard]] QQuickItem *row(const QString &name)
    {
        const QList<QQuickItem *> shown = rows();
        const auto it = std::find_if(shown.cbegin(), shown.cend(),
            [&](QQuickItem *row) { return row->property("fileName").toString() == name; });
        return it == shown.cend() ? nullptr : *it;
    }
    [[nodiscard]] QQuickItem *confirmButton()
    {
        return findItemIf(m_root.window().contentItem(), [&](QQuickItem *item) {
            return isShown(item) && item->inherits("QQuickAbstractButton")
                && item->property("text").toString() == m_confirmLabel;
        });
    }
    [[nodiscard]] QQuickItem *upButton()
    {
        QQuickItem *bar = findItemIf(m_root.window().contentItem(),
            [](QQuickItem *item) { return isShown(item) && item->inherits("QQuickFolderBreadcrumbBar"); });
        return bar ? bar->property("upButton").value<QQuickItem *>() : nullptr;
    }

    // Waits until the dialog lists what the folder it shows holds (the folder picker its
    // subfolders) and the window is still: what the user sees before acting on a folder.
    [[nodiscard]] bool listsItsFolder()
    {
        return spinUntil([&] {
            if (!fallback())
                return false;
            const bool folders = fallback()->inherits("QQuickFolderDialogImpl");
            QStringList held = QDir(folderShown())
                                   .entryList(folders ? QDir::Dirs | QDir::NoDotAndDotDot
                                                      : QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
            held.sort();
            return names(false) == held && isStill(m_root.window());
        });
    }

    void doubleClick(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr) << "nothing to double-click";
        QTest::mouseDClick(&m_root.window(), Qt::LeftButton, {},
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private:
    static void collectRows(QQuickItem *item, QList<QQuickItem *> &found)
    {
        if (!item)
            return;
        if (isShown(item) && item->inherits("QQuickAbstractButton") && item->property("fileName").isValid())
            found.append(item);
        const auto children = item->childItems();
        for (QQuickItem *child : children)
            collectRows(child, found);
    }

    ShownRoot &m_root;
    QString m_confirmLabel;
};

// What each picker answers for what the user does in it. The folder picker answers the folder it
// shows unless the user selected one of its subfolders, also in a folder without subfolders; a
// file picker answers only a file the user selected. Nothing is highlighted that the user did
// not select.
TEST(RootRequests, EachPickerAnswersWhatTheUserChoseInIt)
{
    enum class Kind { Folder, Markdown, Program };
    struct Case {
        const char *name;
        Kind kind;
        // Made in the project folder; a name ending in "/" is a folder.
        QStringList entries;
        // Where the dialog opens, in the project folder ("" the project folder itself).
        QString opensIn;
        std::function<void(ShownRoot &, OpenPicker &)> act;
        // The row highlighted after the act ("" none).
        QString highlighted;
        // The answer, in the project folder ("" the project folder itself); none: the picker
        // cannot be confirmed.
        std::optional<QString> answer;
    };
    const auto nothing = [](ShownRoot &, OpenPicker &) {
    };
    const auto clickRow = [](const QString &name) {
        return [name](ShownRoot &, OpenPicker &picker) {
            view_testing::click(picker.row(name));
        };
    };
    const auto keys = [](QList<Qt::Key> pressed) {
        return [pressed](ShownRoot &root, OpenPicker &) {
            for (const Qt::Key key : pressed)
                root.key(key);
        };
    };
    const QStringList subfolders {u"assets/"_s, u"src/"_s, u"README.md"_s};
    const QStringList notes {u"notes.md"_s, u"review.md"_s};
    const Case cases[] = {
        {"folder: confirmed at once", Kind::Folder, subfolders, u""_s, nothing, u""_s, u""_s},
        {"folder: a subfolder clicked", Kind::Folder, subfolders, u""_s, clickRow(u"src"_s), u"src"_s, u"src"_s},
        {"folder: the keys move the highlight", Kind::Folder, subfolders, u""_s, keys({Qt::Key_Down}), u"assets"_s,
            u"assets"_s},
        {"folder: no subfolders", Kind::Folder, {u"README.md"_s, u"main.c"_s}, u""_s, nothing, u""_s, u""_s},
        {"folder: into a subfolder by a double-click", Kind::Folder, {u"app/lib/"_s}, u""_s,
            [](ShownRoot &, OpenPicker &picker) { picker.doubleClick(picker.row(u"app"_s)); }, u""_s, u"app"_s},
        {"folder: into a subfolder by Enter", Kind::Folder, {u"assets/icons/"_s, u"src/"_s}, u""_s,
            keys({Qt::Key_Down, Qt::Key_Return}), u""_s, u"assets"_s},
        {"folder: up to the parent", Kind::Folder, {u"app/lib/"_s}, u"app"_s,
            [](ShownRoot &, OpenPicker &picker) { view_testing::click(picker.upButton()); }, u""_s, u""_s},
        // Into a folder without subfolders: in one with subfolders, Qt's dialog gives the keys to
        // the row it picks itself, which closes the field, and then opens it again after the Enter.
        {"folder: a path typed into the bar", Kind::Folder, {u"docs/guide.md"_s, u"src/"_s}, u""_s,
            [](ShownRoot &root, OpenPicker &picker) {
                root.key(Qt::Key_L, Qt::ControlModifier);
                root.type(picker.folderShown() + u"/docs"_s);
                root.key(Qt::Key_Return);
            },
            u""_s, u"docs"_s},
        {"markdown: confirmed at once", Kind::Markdown, notes, u""_s, nothing, u""_s, std::nullopt},
        {"markdown: Enter with no file selected", Kind::Markdown, notes, u""_s, keys({Qt::Key_Return}), u""_s,
            std::nullopt},
        {"markdown: a file clicked", Kind::Markdown, notes, u""_s, clickRow(u"review.md"_s), u"review.md"_s,
            u"review.md"_s},
        {"program: confirmed at once", Kind::Program, {u"aider"_s, u"codex"_s}, u""_s, nothing, u""_s, std::nullopt},
        {"program: up to the parent", Kind::Program, {u"bin/aider"_s, u"codex"_s}, u"bin"_s,
            [](ShownRoot &, OpenPicker &picker) { view_testing::click(picker.upButton()); }, u""_s, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        finishOnboarding(world);
        openProject(world, u"shop"_s);
        const QString project = world.path(u"picks/myproject"_s);
        for (const QString &entry : c.entries) {
            if (entry.endsWith(u'/'))
                QDir().mkpath(project + u'/' + entry);
            else
                writeFile(project + u'/' + entry, "# Notes\n");
        }
        const auto inProject = [&](const QString &path) {
            return path.isEmpty() ? project : project + u'/' + path;
        };
        ShownRoot root(world);
        ASSERT_TRUE(root.ok());
        DialogFilePicker picker(&world.engine());
        // The dialogs open in the working folder.
        const QString workingFolder = QDir::currentPath();
        const auto backToWorkingFolder = qScopeGuard([&] { QDir::setCurrent(workingFolder); });
        QDir::setCurrent(inProject(c.opensIn));
        const QString label = c.kind == Kind::Folder ? u"Add Project"_s
            : c.kind == Kind::Markdown               ? u"Open"_s
                                                     : u"Use this program"_s;
        QCoro::Task<std::optional<QString>> answer = c.kind == Kind::Folder
            ? picker.pickFolder(u"Add Project"_s, u"Add Project"_s)
            : c.kind == Kind::Markdown ? picker.pickFile(u"Import a skill"_s, u"Markdown"_s, {u"*.md"_s})
                                       : picker.pickProgram(u"Choose the agent's program"_s, u"Use this program"_s);
        OpenPicker open(root, label);
        ASSERT_TRUE(spinUntil([&] { return open.confirmButton() != nullptr; })) << "the dialog is not shown";
        ASSERT_TRUE(open.listsItsFolder()) << open.names(false).join(u", "_s).toStdString();
        EXPECT_EQ(open.names(true), QStringList()) << "a row is highlighted before the user selected one";

        c.act(root, open);
        ASSERT_TRUE(open.listsItsFolder()) << open.names(false).join(u", "_s).toStdString();
        EXPECT_EQ(open.names(true), c.highlighted.isEmpty() ? QStringList() : QStringList {c.highlighted});
        QQuickItem *confirm = open.confirmButton();
        ASSERT_NE(confirm, nullptr);
        if (c.answer && confirm->isEnabled()) {
            view_testing::click(confirm);
            EXPECT_EQ(runTask(std::move(answer)), std::optional<QString>(inProject(*c.answer)));
            continue;
        }
        EXPECT_EQ(confirm->isEnabled(), c.answer.has_value())
            << (c.answer ? "the picker cannot be confirmed" : "the picker can be confirmed with nothing selected");
        ASSERT_NE(picker.openDialog(), nullptr) << "the picker answered with nothing selected";
        // Escape cancels.
        root.key(Qt::Key_Escape);
        EXPECT_EQ(runTask(std::move(answer)), std::nullopt);
    }
}

// A copy of the system's QML modules without the one the fallback file dialogs list folders with,
// as on a machine where it is not installed.
class ModulesWithoutFolderList
{
public:
    ModulesWithoutFolderList()
    {
        const QDir system(QLibraryInfo::path(QLibraryInfo::QmlImportsPath));
        const QDir copy(m_folder.path());
        for (const QString &entry : system.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != u"Qt"_s)
                QFile::link(system.filePath(entry), copy.filePath(entry));
        }
        const QDir labs(system.filePath(u"Qt/labs"_s));
        copy.mkpath(u"Qt/labs"_s);
        for (const QString &entry : labs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (entry != u"folderlistmodel"_s)
                QFile::link(labs.filePath(entry), copy.filePath(u"Qt/labs/"_s + entry));
        }
    }
    [[nodiscard]] QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};

TEST(RootRequests, APickerThatCannotBeMadeSaysWhyInAToast)
{
    ViewWorld world;
    const ModulesWithoutFolderList modules;
    world.engine().setImportPathList({u"qrc:/qt/qml"_s, u"qrc:/qt-project.org/imports"_s, modules.path()});
    finishOnboarding(world);
    openProject(world, u"shop"_s);
    ShownRoot root(world);
    ASSERT_TRUE(root.ok());
    DialogFilePicker picker(&world.engine());

    // Cancelled, as far as the caller knows: nothing is added, nothing waits.
    EXPECT_EQ(runTask(picker.pickFolder(u"Add Project"_s, u"Add Project"_s)), std::nullopt);
    const QString expected = u"Could not open the folder picker: module \"Qt.labs.folderlistmodel\" is not installed"_s;
    QQuickItem *toast = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        toast = findShown(root.window().contentItem(), u"toast"_s);
        return toast && visibleTexts(toast).contains(expected);
    })) << "no toast says why: "
        << visibleTexts(root.window().contentItem()).join(u" | "_s).toStdString();
    EXPECT_TRUE(showsTextBox(root.window().grabWindow(), toast));
    // Qt Quick's own warning is in the log.
    EXPECT_FALSE(root.takeWarnings().isEmpty());
}

// Pictures of the workspace, the settings page over it and each dialog the root view opens. The
// blank page shown while the settings are read has none: it is one colour by design (see
// RootView.NothingIsShownWhileTheSettingsAreRead).
TEST(RootRequests, Shots)
{
    struct Case {
        const char *name;
        bool workspace;
        bool settings;
        // The root view's function and its argument; none: no dialog.
        const char *open;
        QString argument;
        QStringList texts;
    };
    const Case cases[] = {
        {"chat", true, false, nullptr, {}, {u"shop"_s, u"New chat"_s}},
        {"settings", true, true, nullptr, {}, {u"Settings"_s, u"Show again"_s}},
        {"settings-add-agent", true, true, "openNewAgent", u""_s, {u"Add agent"_s}},
        {"settings-edit-agent", true, true, "openAgent", fakeAgentId, {u"Edit Fake Agent"_s}},
        {"settings-api-key", true, true, "openConnect", u"codex"_s, {u"Paste your API key"_s}},
        {"settings-skills", true, true, "openSkills", u""_s, {u"Skills"_s}},
        {"chat-skills", true, false, "openSkills", u"<folder>"_s, {u"Skills"_s}},
        {"chat-found-program", true, false, "openNewAgent", u"aider"_s, {u"Add agent"_s}},
        {"onboarding-connect", false, false, "openConnect", u"codex"_s, {u"Paste your API key"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ViewWorld world;
        QString folder;
        if (c.workspace) {
            finishOnboarding(world);
            folder = openProject(world, u"shop"_s);
        }
        const QString argument = c.argument == u"<folder>"_s ? folder : c.argument;
        takeScreenshots(world,
            {.family = u"root"_s,
                .name = QString::fromLatin1(c.name),
                .qml = mainView,
                .expectedTexts = c.texts,
                .prepare = [&](QQuickItem *root) {
                    const QString screen = c.workspace ? u"ChatScreen"_s : u"OnboardingScreen"_s;
                    ASSERT_TRUE(
                        spinUntil([&] { return typeName(root->property("homeItem").value<QObject *>()) == screen; }));
                    if (c.settings && !root->property("settingsItem").value<QObject *>())
                        QMetaObject::invokeMethod(root, "openSettings");
                    if (c.open && root->property("dialogs").toList().isEmpty())
                        QMetaObject::invokeMethod(root, c.open, Q_ARG(QVariant, argument));
                }});
    }
}

} // namespace
