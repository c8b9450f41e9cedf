#pragma once
// Real git repositories in temporary folders for tests, with git's configuration isolated from
// the machine's (no system or user settings, HOME inside the temporary folder).

#include "harness/qt_printers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace testing_support {

class GitSandbox : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs git in the folder and answers its standard output; a failure fails the test.
    QString git(const QString &folder, const QStringList &arguments);
    // A new repository with one branch "main" and no commit.
    QString initRepo(const QString &name);
    // Commits everything in the folder as the test user; answers the commit id.
    QString commitAll(const QString &folder, const QString &message = QStringLiteral("work"));

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    static void writeFile(const QString &path, const QByteArray &content);
    static QByteArray readFile(const QString &path);

    QTemporaryDir m_root;

private:
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_savedEnvironment;
    void setEnv(const char *name, const QByteArray &value);
};

} // namespace testing_support
