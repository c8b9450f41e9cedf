/*
 * Checks the skill import helpers against fixed tables. importedSkill turns a file's text and a
 * fallback name into a global skill with no path, ready for the editor. importSourceName,
 * fileFallbackName and linkFallbackName derive a source label and a fallback name from a picked
 * path or a typed link. readImportFile reads a chosen file, or throws a FileError whose message
 * starts with the reason. Each row runs under SCOPED_TRACE, so a failed expectation names its row.
 */
#include "support/file_error.h"
#include "ui/skills/skill_import.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnel;

// When front matter is present, its name and description win and the fallback is ignored. Without
// front matter, the fallback is lower-cased with blanks turned into dashes, so "Add Tests" gives
// "add-tests", and the first line after the heading becomes the description. A fallback that is
// not usable ("my.skill") or that names a built-in command ("plan") leaves both name and
// description empty. Blank lines around the body are trimmed, and front matter with nothing after
// it is kept whole as the body.
TEST(SkillImportTest, TheEditorOpensWithWhatTheTextDescribes)
{
    struct Case {
        const char *name;
        QString text;
        QString fallbackName;
        QString expectedName;
        QString expectedDescription;
        QString expectedBody;
    };
    const Case cases[] = {
        {"front matter names it",
            QStringLiteral("---\nname: review\ndescription: Look it over\n---\nCheck {git_diff}\n"),
            QStringLiteral("ignored"), QStringLiteral("review"), QStringLiteral("Look it over"),
            QStringLiteral("Check {git_diff}")},
        {"no front matter: the file's name", QStringLiteral("# Tests\n\nWrite the missing tests.\n"),
            QStringLiteral("Add Tests"), QStringLiteral("add-tests"), QStringLiteral("Write the missing tests."),
            QStringLiteral("# Tests\n\nWrite the missing tests.")},
        {"no usable name: the whole text", QStringLiteral("\n  Do the thing.\n\n"), QStringLiteral("my.skill"),
            QString(), QString(), QStringLiteral("Do the thing.")},
        {"a built-in command's name is no name", QStringLiteral("Plan it all."), QStringLiteral("plan"), QString(),
            QString(), QStringLiteral("Plan it all.")},
        {"front matter without a body keeps the text", QStringLiteral("---\nname: empty\n---\n"), QString(), QString(),
            QString(), QStringLiteral("---\nname: empty\n---")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Skill skill = importedSkill(c.text, c.fallbackName);
        EXPECT_EQ(skill.name, c.expectedName);
        EXPECT_EQ(skill.description, c.expectedDescription);
        EXPECT_EQ(skill.body, c.expectedBody);
        // Whatever the text says, every imported skill is expected to start global and without a
        // file path.
        EXPECT_EQ(skill.scope, SkillScope::global);
        EXPECT_FALSE(skill.path.has_value());
    }
}

// Names are cut at the last separator, whether Windows or POSIX. The fallback drops only the last
// extension, so "notes.v2.md" gives "notes.v2". A name that is only a dot-suffix, such as
// ".hidden", is kept whole.
TEST(SkillImportTest, SourceAndFallbackNames)
{
    struct Case {
        QString path;
        QString source;
        QString fallback;
    };
    const Case files[] = {
        {QStringLiteral("/home/me/skills/review.md"), QStringLiteral("review.md"), QStringLiteral("review")},
        {QStringLiteral("C:\\Users\\me\\Code Review.md"), QStringLiteral("Code Review.md"),
            QStringLiteral("Code Review")},
        {QStringLiteral("C:/Users/me/notes.v2.md"), QStringLiteral("notes.v2.md"), QStringLiteral("notes.v2")},
        {QStringLiteral("/home/me/.hidden"), QStringLiteral(".hidden"), QStringLiteral(".hidden")},
    };
    for (const Case &c : files) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(importSourceName(c.path), c.source);
        EXPECT_EQ(fileFallbackName(c.path), c.fallback);
    }

    // A link's fallback is its last path segment, without its extension and percent-decoded. The
    // query is ignored, so "fix%20bugs.md?raw=1" gives "fix bugs". A link with no file segment,
    // text that is not a link, or an empty string gives an empty name.
    const std::pair<QString, QString> links[] = {
        {QStringLiteral("https://github.com/user/repo/blob/main/review.md"), QStringLiteral("review")},
        {QStringLiteral("https://example.com/skills/fix%20bugs.md?raw=1"), QStringLiteral("fix bugs")},
        {QStringLiteral("https://example.com/skills/"), QString()},
        {QStringLiteral("https://example.com"), QString()},
        {QStringLiteral("not a link"), QString()},
        {QString(), QString()},
    };
    for (const auto &[typed, fallback] : links) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(linkFallbackName(typed), fallback);
    }
}

TEST(SkillImportTest, ReadsAChosenFileOrSaysWhyNot)
{
    QTemporaryDir dir;
    // Returns the written file's path, so a row can hand it straight to readImportFile.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // The leading UTF-8 byte-order mark is dropped, and the invalid byte 0xFF becomes U+FFFD
    // instead of failing the read.
    EXPECT_EQ(readImportFile(write("bom.md", "\xEF\xBB\xBFHello \xFF")), QStringLiteral("Hello \uFFFD"));
    // A file of exactly maxSkillFileBytes is read whole, so the limit is inclusive; one byte more
    // fails below.
    EXPECT_EQ(readImportFile(write("limit.md", QByteArray(maxSkillFileBytes, 'a'))).size(), maxSkillFileBytes);

    struct Failure {
        const char *name;
        QString path;
        QString begins;
    };
    // A folder carrying a skill file's name, so the read fails on a path that exists.
    QDir(dir.path()).mkdir(QStringLiteral("folder.md"));
    // Most rows check only the start of the message. The size row checks the full sentence, which
    // begins with the path in native separators.
    const Failure failures[] = {
        {"missing", dir.filePath("gone.md"), QStringLiteral("Could not read ")},
        {"a folder", dir.filePath("folder.md"), QStringLiteral("Could not read ")},
        {"too large", write("big.md", QByteArray(maxSkillFileBytes + 1, 'a')),
            QDir::toNativeSeparators(dir.filePath("big.md"))
                + QStringLiteral(" is larger than 100 KB, too large for a skill.")},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        try {
            (void)readImportFile(f.path);
            // Reached only if readImportFile returned instead of throwing a FileError.
            ADD_FAILURE() << "read";
        } catch (const FileError &error) {
            EXPECT_TRUE(error.message().startsWith(f.begins)) << error.message().toStdString();
        }
    }
}
