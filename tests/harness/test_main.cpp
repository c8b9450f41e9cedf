// The main of every engine test program: a QCoreApplication for the event loop, then GoogleTest.

#include <QCoreApplication>

#include "harness/async_helpers.h"

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Varnel"));
    QCoreApplication::setApplicationName(QStringLiteral("VarnelTests"));
    ::testing::InitGoogleMock(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    testing_support::letSpawnedTasksFinish();
    return failed;
}
