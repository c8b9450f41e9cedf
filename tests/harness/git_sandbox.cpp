/*
 * Each test gets HOME, the git config locations and TMPDIR pointed into its own temporary folder.
 * Each variable's earlier value is recorded as it is set, so TearDown can restore them. Git runs
 * synchronously through QProcess, and a failed run is reported as a test expectation, not a thrown
 * error.
 */
#include "harness/git_sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace testing_support {

void GitSandbox::setEnv(const char *name, const QByteArray &value)
{
    // Records whether the variable was set at all, not only its value, so TearDown can unset it
    // instead of leaving it empty.
    m_savedEnvironment.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    qputenv(name, value);
}

void GitSandbox::SetUp()
{
    ASSERT_TRUE(m_root.isValid());
    const QString home = m_root.filePath(QStringLiteral(".home"));
    QDir().mkpath(home);
    setEnv("HOME", home.toLocal8Bit());
    setEnv("XDG_CONFIG_HOME", home.toLocal8Bit());
    setEnv("GIT_CONFIG_NOSYSTEM", "1");
    // Temporary files of the code under test land here, where a test can look for leftovers.
    const QString temporary = m_root.filePath(QStringLiteral(".tmp"));
    QDir().mkpath(temporary);
    setEnv("TMPDIR", temporary.toLocal8Bit());
    setEnv("GIT_CONFIG_GLOBAL", (home + QStringLiteral("/gitconfig")).toLocal8Bit());
    // Gives git a user identity, which commitAll needs in order to commit.
    writeFile(home + QStringLiteral("/gitconfig"), "[user]\n\tname = Test\n\temail = test@example.invalid\n");
}

void GitSandbox::TearDown()
{
    // Restores newest record first, so a variable set twice ends with the value it had before the
    // first set.
    for (auto it = m_savedEnvironment.crbegin(); it != m_savedEnvironment.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
    m_savedEnvironment.clear();
}

QString GitSandbox::git(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    // Waits up to 30 seconds. A time-out, crash or nonzero exit fails the test with git's standard
    // error, but whatever output was read is still returned.
    const bool finished = process.waitForFinished(30000);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << "git " << arguments.join(' ').toStdString() << ": " << err.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString GitSandbox::initRepo(const QString &name)
{
    const QString folder = path(name);
    QDir().mkpath(folder);
    git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    return folder;
}

QString GitSandbox::commitAll(const QString &folder, const QString &message)
{
    git(folder, {QStringLiteral("add"), QStringLiteral("-A")});
    git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
    // The commit id is rev-parse's output without its trailing newline.
    return git(folder, {QStringLiteral("rev-parse"), QStringLiteral("HEAD")}).trimmed();
}

void GitSandbox::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A file that cannot be opened fails the test and returns from this helper without writing.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

QByteArray GitSandbox::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace testing_support
