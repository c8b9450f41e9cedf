// The main of the view test programs: a QGuiApplication (offscreen unless told otherwise), then
// GoogleTest.

#include <QGuiApplication>

#include "harness/async_helpers.h"

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Varnel"));
    QCoreApplication::setApplicationName(QStringLiteral("VarnelTests"));
    ::testing::InitGoogleMock(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    testing_support::letSpawnedTasksFinish();
    return failed;
}
