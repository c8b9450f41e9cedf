// The main of the view tests: a QGuiApplication, since text documents lay out with real fonts,
// then GoogleTest.

#include <QGuiApplication>

#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Varnel"));
    QCoreApplication::setApplicationName(QStringLiteral("VarnelTests"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
