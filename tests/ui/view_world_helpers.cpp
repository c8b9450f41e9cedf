/*
 * Sets up and tears down ViewWorld, a test run of the app. It has a temporary folder standing in
 * for home and support, a real scope with its database, fakes for the clipboard and file picker,
 * and a QML engine with the app's views installed. Stored agent settings enable the fake agent.
 * Environment variables changed on the way in are restored in reverse on the way out, after the
 * engine and scope are gone and the database has closed. takeScreenshots drives a component
 * through both themes and two sizes, failing on blank pictures, missing texts, one banned name and
 * any QML warning, which QmlWarnings gathers through a process-wide message handler. The picture
 * helpers measure drawn colours and contrast within scene areas.
 */
#include "ui/view_world.h"

#include "ui/picture_checks.h"
#include "ui/view_items.h"

#include "harness/async_helpers.h"
#include "harness/scope_database.h"

#include "app/agent_settings_controller.h"
#include "app/appearance_controller.h"
#include "app/data_providers.h"
#include "data/agent_settings.h"
#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "models/provider_config.h"
#include "ui/kit/theme.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/clipboard.h"
#include "ui/shell/file_picker.h"
#include "ui/shell/view_setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include <gtest/gtest.h>

namespace view_testing {

using namespace varnel;
using testing_support::runTask;
using testing_support::spinUntil;

ViewWorld::ViewWorld(Options options)
{
    QDir root(m_root.path());
    root.mkpath(QStringLiteral("home/.config"));
    root.mkpath(QStringLiteral("support"));
    root.mkpath(QStringLiteral("scripts"));
    // HOME and XDG_CONFIG_HOME point into the temporary folder before the scope or engine exist,
    // so nothing the app stores lands in the real home. setEnv keeps the old values for the
    // destructor.
    setEnv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
    setEnv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("home/.config")).toUtf8());

    const QString versionScript = root.filePath(QStringLiteral("scripts/version.steps"));
    QFile script(versionScript);
    // The fake agent's detect command plays this script, and its one step prints the version line.
    // A failed write is recorded, but construction goes on.
    if (!script.open(QIODevice::WriteOnly) || script.write("out fake-agent 1.0.0\n") < 0)
        ADD_FAILURE() << "cannot write " << versionScript.toStdString();
    script.close();

    // Runs before the database is opened, so files it puts in the support folder are there when
    // the app first looks.
    if (options.prepareSupport)
        options.prepareSupport(root.filePath(QStringLiteral("support")));

    m_scope = std::make_unique<AppScope>();
    // m_database receives a weak pointer to the database. The destructor waits for it to expire to
    // know the database closed.
    testing_support::openDatabaseIn(*m_scope, root.filePath(QStringLiteral("support")), &m_database);
    m_clipboard = std::make_shared<MemoryClipboard>();
    m_picker = std::make_shared<FixedFilePicker>();

    m_engine = std::make_unique<QQmlEngine>();
    // installViews registers the app's types and singletons with the engine and answers the bridge
    // the rest of the world uses, such as its theme.
    m_bridge = installViews(*m_engine, *m_scope);
    // No fades or slides: what a test looks at is there at once, and nothing waits for motion.
    m_bridge->theme()->setMotion(0);
    // After installViews, which puts in the dialogs of the app.
    m_scope->override(
        clipboardProvider, [clipboard = m_clipboard](const Ref &) -> std::shared_ptr<Clipboard> { return clipboard; });
    // Both providers answer the one shared instance the world keeps, so clipboard() and
    // filePicker() see whatever the views did.
    m_scope->override(
        filePickerProvider, [picker = m_picker](const Ref &) -> std::shared_ptr<FilePicker> { return picker; });

    // Without stored agents, construction ends here: nothing is written to the settings and
    // nothing is waited for.
    if (!options.storeAgents)
        return;
    ProviderConfig fake;
    fake.id = fakeAgentId;
    fake.name = QStringLiteral("Fake Agent");
    fake.outputFormat = OutputFormat::plain;
    fake.priority = 1;
    // Detection runs the version script written above. Runs read scripts/fake.steps, which
    // setAgentScript rewrites between runs.
    fake.detectCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"), versionScript};
    fake.runCommand = {QStringLiteral(FAKE_AGENT_PATH), QStringLiteral("--script"),
        root.filePath(QStringLiteral("scripts/fake.steps"))};
    AgentSettings settings;
    const QList<ProviderConfig> &builtIns = AgentSettingsController::builtIns();
    // Unless built-ins are kept, each built-in config is stored with enabled false, so none is
    // probed; the fake agent goes in last.
    if (!options.builtInAgents) {
        for (const ProviderConfig &builtIn : builtIns)
            settings = settings.withConfig(builtIn.copyWith({.enabled = false}), builtIns);
    }
    settings = settings.withConfig(fake, builtIns);
    // The settings are stored encoded under the agents key, through the settings repository, as
    // the app stores them.
    runTask(m_scope->read(settingsRepositoryProvider)
            ->setString(QString::fromUtf16(settings_keys::agents), settings.encode()));
    if (options.waitForAgents) {
        const auto agents = m_scope->read(agentSettingsProvider);
        // Waits up to 10 seconds for agentSettingsProvider to read the stored agents back. A
        // timeout fails the test but construction still returns.
        EXPECT_TRUE(spinUntil([&] { return agents->isLoaded(); }, std::chrono::seconds(10)))
            << "the stored agents were not read";
    }
}

ViewWorld::~ViewWorld()
{
    // The engine goes first because its QML objects may still hold readings from the scope.
    // Dropping the scope then lets the database close.
    m_engine.reset();
    m_scope.reset();
    EXPECT_TRUE(spinUntil([&] { return m_database.expired(); }, std::chrono::seconds(10)))
        << "the database did not close";
    // Restoring in reverse order means a variable set twice ends with the value it had before the
    // first set.
    for (auto it = m_savedEnv.rbegin(); it != m_savedEnv.rend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void ViewWorld::setEnv(const char *name, const QByteArray &value)
{
    // Records the name with its old value, or an empty optional when it was unset, so the
    // destructor can put back the exact earlier state.
    m_savedEnv.emplace_back(
        QByteArray(name), qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::optional<QByteArray>());
    qputenv(name, value);
}

QString ViewWorld::path(const QString &name) const
{
    // The answer is itself made as a folder under files/; for example, path("data") gives
    // <world>/files/data.
    const QString result = QDir(m_root.path()).filePath(QStringLiteral("files/") + name);
    QDir().mkpath(result);
    return result;
}

void ViewWorld::setAgentScript(const QByteArray &steps, const QString &agentId) const
{
    // The file is scripts/<agent id>.steps, the one the agent's run command names; for the fake
    // agent that is scripts/fake.steps.
    writeFile(QDir(m_root.path()).filePath(QStringLiteral("scripts/") + agentId + QStringLiteral(".steps")), steps);
}

QString ViewWorld::writeScript(const QString &name, const QByteArray &steps) const
{
    // Kept under files/scripts-for-tests, apart from scripts/, where agent ids choose the names.
    const QString file = QDir(path(QStringLiteral("scripts-for-tests"))).filePath(name);
    writeFile(file, steps);
    return file;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The parent folder is made first. Either a failed open or a short write fails the test, and
    // the function returns normally.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

void ViewWorld::setDark(bool dark)
{
    // The mode is set through the appearance controller, as the settings screen sets it. The theme
    // follows asynchronously, so the code spins until it agrees, then finishBlend jumps to the
    // final colours.
    runTask(m_scope->read(appearanceProvider)->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
    Theme *theme = m_bridge->theme();
    EXPECT_TRUE(spinUntil([&] { return theme->isDark() == dark; })) << "the theme did not follow";
    theme->finishBlend();
}

std::unique_ptr<QObject> ViewWorld::create(const QUrl &qml, const QVariantMap &properties)
{
    QQmlComponent component(m_engine.get(), qml);
    // A component can load asynchronously, for example from a network URL; this waits with
    // spinUntil's default timeout.
    if (component.isLoading())
        spinUntil([&] { return !component.isLoading(); });
    if (component.isError()) {
        ADD_FAILURE() << qml.toString().toStdString() << " does not load: " << component.errorString().toStdString();
        return nullptr;
    }
    // Initial properties are set before the component completes, so required properties are
    // satisfied. A failure answers null with the reason in errorString.
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    if (!object)
        ADD_FAILURE() << qml.toString().toStdString() << " was not made: " << component.errorString().toStdString();
    return object;
}

namespace {

// The one collector the message handler writes into; a test program runs one harness at a time.
QMutex warningsLock;
// Process-wide state shared by the handler and QmlWarnings, guarded by warningsLock; collected is
// null whenever no QmlWarnings lives.
QStringList *collected = nullptr;
QtMessageHandler chained = nullptr;

void collectQmlMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    const bool fromQml
        = category == "qml" || category == "js" || category.startsWith("qt.qml") || category.startsWith("qt.quick");
    // Only warnings and worse from the qml, js, qt.qml* and qt.quick* categories are collected.
    // Every message, collected or not, still goes on to the handler that was installed before.
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml) {
        QMutexLocker locker(&warningsLock);
        if (collected)
            collected->append(QStringLiteral("[%1] %2").arg(QString::fromUtf8(category), message));
    }
    if (chained)
        chained(type, context, message);
}

// An item counts as shown when it and every parent item are visible with opacity above zero.
bool shownAtAll(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->isVisible() || at->opacity() <= 0.0)
            return false;
    }
    return true;
}

void collectTexts(QQuickItem *item, QStringList &texts)
{
    // Once an item is hidden, its whole subtree is skipped, since its children are hidden with it.
    if (!shownAtAll(item))
        return;
    // Only items that draw their text: a tooltip's or a button's text property alone shows nothing.
    if (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) {
        const QString text = item->property("text").toString();
        if (!text.isEmpty())
            texts.append(text);
    }
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, texts);
}

// Whether any of the texts holds the expected one.
bool anyContains(const QStringList &texts, const QString &expected)
{
    return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &text) { return text.contains(expected); });
}

} // namespace

// Tells whether the picture shows the box's first non-empty Text in its own colours. Within the
// label's area, more than half the pixels must be near the box's colour and at least 8 near the
// text colour.
bool showsTextBox(const QImage &picture, QQuickItem *box)
{
    if (!box || picture.isNull())
        return false;
    const auto *label = findItemIf(box, [box](QQuickItem *item) {
        return item != box && item->inherits("QQuickText") && !item->property("text").toString().isEmpty();
    });
    if (!label)
        return false;
    const QColor boxColour = box->property("color").value<QColor>();
    const QColor textColour = label->property("color").value<QColor>();
    // Closeness is the sum of the channel differences. Pixel (10,20,30) against colour (12,18,31)
    // gives 2+2+1 = 5, near at tolerance 6.
    const auto near = [](QRgb pixel, const QColor &colour, int tolerance) {
        return std::abs(qRed(pixel) - colour.red()) + std::abs(qGreen(pixel) - colour.green())
            + std::abs(qBlue(pixel) - colour.blue())
            <= tolerance;
    };
    const qreal ratio = picture.devicePixelRatio();
    const QRectF area = QRectF(label->mapToScene(QPointF(0, 0)), label->size());
    // Scene coordinates become device pixels by the picture's ratio, and QRect's right and bottom
    // are inclusive, hence the minus one. A label from x 10 to 20 at ratio 2 covers columns 20 to
    // 39. Clipping keeps the loop inside the picture.
    const QRect pixels = QRect(QPoint(int(area.left() * ratio), int(area.top() * ratio)),
        QPoint(int(area.right() * ratio) - 1, int(area.bottom() * ratio) - 1))
                             .intersected(picture.rect());
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int onBox = 0;
    int onText = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            onBox += near(pixel, boxColour, 6) ? 1 : 0;
            onText += near(pixel, textColour, 30) ? 1 : 0;
        }
    }
    const int all = pixels.width() * pixels.height();
    // An area wholly outside the picture leaves all at 0 and answers false.
    return all > 0 && onBox * 2 > all && onText >= 8;
}

namespace {

// Linearises each sRGB channel and weights it as in the WCAG relative luminance. The weights sum
// to 1, so white gives 1 and black 0.
double relativeLuminance(QRgb pixel)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(pixel)) + 0.7152 * channel(qGreen(pixel)) + 0.0722 * channel(qBlue(pixel));
}

double contrastOf(QRgb a, QRgb b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The larger luminance always goes on top, so the ratio is at least 1 whatever the order.
    // Black against white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How often each colour shows in an area of the scene, in the picture.
std::map<QRgb, int> drawnColours(const QImage &picture, const QRectF &area)
{
    std::map<QRgb, int> counts;
    if (picture.isNull())
        return counts;
    const qreal ratio = picture.devicePixelRatio();
    const QRect pixels = QRect(QPoint(int(area.left() * ratio), int(area.top() * ratio)),
        QPoint(int(area.right() * ratio) - 1, int(area.bottom() * ratio) - 1))
                             .intersected(picture.rect());
    // RGB32 sets alpha to full, so colours that differ only in alpha count as one.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[image.pixel(x, y)];
    return counts;
}

// How often each colour shows in the item's area of the picture.
std::map<QRgb, int> drawnColours(const QImage &picture, QQuickItem *item)
{
    if (!item)
        return {};
    return drawnColours(picture, item->mapRectToScene(QRectF(QPointF(0, 0), item->size())));
}

QRgb mostDrawn(const std::map<QRgb, int> &counts)
{
    // Needs a non-empty map; callers check first. On a tie, the colour with the lowest QRgb value
    // wins, because max_element keeps the first largest in key order.
    return std::max_element(counts.cbegin(), counts.cend(), [](const auto &a, const auto &b) {
        return a.second < b.second;
    })->first;
}

} // namespace

QColor drawnGround(const QImage &picture, QQuickItem *item)
{
    const std::map<QRgb, int> counts = drawnColours(picture, item);
    // An empty count, from a null picture, a null item or an area off the picture, gives an
    // invalid QColor.
    return counts.empty() ? QColor() : QColor(mostDrawn(counts));
}

double contrastRatio(const QColor &a, const QColor &b)
{
    return contrastOf(a.rgb(), b.rgb());
}

double drawnTextContrast(const QImage &picture, QQuickItem *text)
{
    if (!text)
        return 0;
    return drawnTextContrast(picture, text->mapRectToScene(QRectF(QPointF(0, 0), text->size())));
}

double drawnTextContrast(const QImage &picture, const QRectF &sceneArea)
{
    const std::map<QRgb, int> counts = drawnColours(picture, sceneArea);
    if (counts.empty())
        return 0;
    const QRgb ground = mostDrawn(counts);
    // Starts at 1, a colour against itself, so a one-colour area answers 1. Otherwise the answer
    // is the highest contrast of any drawn colour against the most drawn one.
    double most = 1;
    for (const auto &entry : counts)
        most = std::max(most, contrastOf(ground, entry.first));
    return most;
}

bool isBlank(const QImage &image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return true;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    // Every pixel is compared to the top-left one, and the first that differs ends the scan.
    const QRgb first = pixels.pixel(0, 0);
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (line[x] != first)
                return false;
        }
    }
    return true;
}

QmlWarnings::QmlWarnings(QQmlEngine &engine)
{
    QMutexLocker locker(&warningsLock);
    // A fresh collector replaces the global pointer, so only one QmlWarnings may live at a time.
    collected = new QStringList;
    // The engine also prints what it signals, and that output passes the message handler too;
    // take() removes the duplicates.
    engine.setOutputWarningsToStandardError(true);
    // With the engine as context, the lambda stops when the engine goes, and it appends only while
    // a collector exists.
    m_connection = QObject::connect(&engine, &QQmlEngine::warnings, &engine, [](const QList<QQmlError> &errors) {
        QMutexLocker locker(&warningsLock);
        for (const QQmlError &error : errors) {
            if (collected)
                collected->append(error.toString());
        }
    });
    // The previous handler is kept both for chaining and for the destructor to put back.
    m_previous = qInstallMessageHandler(collectQmlMessages);
    chained = m_previous;
}

QmlWarnings::~QmlWarnings()
{
    QObject::disconnect(m_connection);
    // The old handler is back before the collector is deleted under the lock, so no message
    // reaches a freed list.
    qInstallMessageHandler(m_previous);
    QMutexLocker locker(&warningsLock);
    delete collected;
    collected = nullptr;
    chained = nullptr;
}

QStringList QmlWarnings::take()
{
    QMutexLocker locker(&warningsLock);
    // Copied and then cleared, so each warning is reported by one take() only.
    QStringList result = collected ? *collected : QStringList();
    if (collected)
        collected->clear();
    // The engine also prints every warning it signals; keep each once.
    result.removeDuplicates();
    return result;
}

QStringList visibleTexts(QQuickItem *root)
{
    QStringList texts;
    if (root)
        collectTexts(root, texts);
    return texts;
}

QStringList takeScreenshots(ViewWorld &world, const Shot &shot)
{
    QStringList written;
    QmlWarnings warnings(world.engine());
    const QString folder = QStringLiteral(VARNEL_BUILD_DIR "/screenshots/") + shot.family;
    QDir().mkpath(folder);

    QQuickWindow window;
    // The window starts at the first size, so the component lays out against it.
    window.setColor(Qt::black);
    window.resize(1280, 820);
    std::unique_ptr<QObject> object = world.create(shot.qml, shot.properties);
    auto *root = qobject_cast<QQuickItem *>(object.get());
    if (!root) {
        if (object)
            ADD_FAILURE() << shot.qml.toString().toStdString() << " is not an item";
        return written;
    }
    // With C++ ownership, the QML garbage collector leaves root alone; the unique_ptr alone owns
    // it.
    QQmlEngine::setObjectOwnership(root, QQmlEngine::CppOwnership);
    root->setParentItem(window.contentItem());
    window.show();

    struct Size {
        int width, height;
    };
    // Dark comes first, then light, each at 1280x820 and then 900x600: four pictures per shot.
    for (const bool dark : {true, false}) {
        world.setDark(dark);
        for (const Size size : {Size {1280, 820}, Size {900, 600}}) {
            window.resize(size.width, size.height);
            root->setSize(QSizeF(size.width, size.height));
            // prepare runs again before each picture, since a theme or size change can close what
            // it opened.
            if (shot.prepare)
                shot.prepare(root);
            // What the screen reads from the database may come later on a loaded machine, and a
            // tooltip after its delay: the picture waits for every text, laid out (and says what
            // is missing if it never comes).
            const auto allShown = [&] {
                const QStringList texts = visibleTexts(window.contentItem());
                return std::all_of(shot.expectedTexts.cbegin(), shot.expectedTexts.cend(),
                    [&](const QString &expected) { return anyContains(texts, expected); });
            };
            (void)testing_support::spinUntil([&] { return allShown() && isStill(window); });
            EXPECT_TRUE(isStill(window)) << "the window did not come to rest";
            // For a shot named gallery, this gives labels such as gallery-dark-1280x820.
            const QString label = QStringLiteral("%1-%2-%3x%4")
                                      .arg(shot.name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                      .arg(size.width)
                                      .arg(size.height);
            const QImage image = window.grabWindow();
            const QString file = QDir(folder).filePath(label + QStringLiteral(".png"));
            if (!image.save(file))
                ADD_FAILURE() << "cannot write " << file.toStdString();
            written.append(file);
            // The blank check runs after the save, so even a blank picture is on disk to look at.
            EXPECT_FALSE(isBlank(image)) << label.toStdString() << " is blank";
            const QStringList texts = visibleTexts(window.contentItem());
            for (const QString &expected : shot.expectedTexts) {
                const bool found = anyContains(texts, expected);
                EXPECT_TRUE(found) << label.toStdString() << ": \"" << expected.toStdString() << "\" is not shown";
            }
            // The product has one name on every screen; file names such as NOBRA.md are no name.
            for (const QString &text : texts) {
                // contains is case-sensitive here, so only this exact capitalisation fails; an
                // all-capitals file name passes.
                EXPECT_FALSE(text.contains(QLatin1String("Nobra")))
                    << label.toStdString() << ": \"" << text.toStdString() << "\" names the product otherwise";
            }
            // Warnings are taken after each picture, so each failure names the theme and size it
            // came in under.
            for (const QString &warning : warnings.take())
                ADD_FAILURE() << label.toStdString() << ": QML warning: " << warning.toStdString();
        }
    }
    // The root is detached before the object is deleted. The local window, destroyed at return,
    // then no longer holds it.
    root->setParentItem(nullptr);
    object.reset();
    return written;
}

} // namespace view_testing
