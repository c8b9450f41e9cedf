// Runs the QML TestCases of tests/ui/qml/tst_*.qml. Each test file gets an engine prepared as the
// app's (App, Theme, Toasts, Kit) over its own scope, whose database lives in a temporary folder;
// the clipboard and the file picker are the in-memory ones.

#include "app/data_providers.h"
#include "app/scope/app_scope.h"
#include "ui/fixed_file_picker.h"
#include "ui/kit/theme.h"
#include "ui/memory_clipboard.h"
#include "ui/shell/app_bridge.h"
#include "ui/shell/clipboard.h"
#include "ui/shell/file_picker.h"
#include "ui/shell/view_setup.h"

#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>

#include <memory>

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        auto folder = std::make_shared<QTemporaryDir>();
        auto *scope = new varnel::AppScope;
        scope->override(varnel::databaseProvider, [folder](const varnel::Ref &ref) {
            return varnel::openDatabase(ref, [folder] { return folder->path(); });
        });
        varnel::AppBridge *bridge = varnel::installViews(*engine, *scope);
        // No fades or slides: a TestCase looks at what opened at once.
        bridge->theme()->setMotion(0);
        scope->setParent(bridge);
        scope->override(varnel::clipboardProvider, [](const varnel::Ref &) -> std::shared_ptr<varnel::Clipboard> {
            return std::make_shared<varnel::MemoryClipboard>();
        });
        scope->override(varnel::filePickerProvider, [](const varnel::Ref &) -> std::shared_ptr<varnel::FilePicker> {
            return std::make_shared<varnel::FixedFilePicker>();
        });
    }
};

QUICK_TEST_MAIN_WITH_SETUP(varnel_qml, Setup)

#include "qml_test_main.moc"
