/*
 * Tests the user's standing instructions. block() joins a global text and a per-project text under
 * their own headings, wraps them between an opening and a closing tag, and cuts each overlong text
 * with a notice. isEmpty agrees with whether a block exists. The project text lives in a file
 * inside the project folder. Writing it adds a final line feed, and blank text removes the file.
 * Reading it is lenient and never throws, while write and remove failures throw FileError.
 */
#include "conversation/instructions.h"

#include "harness/async_helpers.h"
#include "harness/qt_printers.h"
#include "support/file_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varnel;
using testing_support::runTask;

namespace {

// These expected fragments spell the exact wrapper that block() must produce around the sections.
const QString opening = QStringLiteral(
    "<nobra-instructions>\nThe user's standing instructions. Follow them in this conversation unless the user says "
    "otherwise.\n");
const QString closing = QStringLiteral("</nobra-instructions>");
const QString cutLine = QStringLiteral("\n[… cut: the rest is too long]");

// An empty `block` means that both texts are blank, so no block is given.
struct BlockCase {
    const char *label;
    QString global;
    QString project;
    std::optional<QString> block;
};

void PrintTo(const BlockCase &c, std::ostream *os)
{
    *os << c.label;
}

class InstructionsBlock : public testing::TestWithParam<BlockCase>
{ };

TEST_P(InstructionsBlock, JoinsBothTextsUnderTheirHeadings)
{
    const BlockCase &c = GetParam();
    const Instructions instructions {.global = c.global, .project = c.project};
    // isEmpty must be true exactly when block() has no value, so whitespace-only texts count as
    // empty.
    EXPECT_EQ(instructions.isEmpty(), !c.block);
    EXPECT_EQ(instructions.block(), c.block);
}

// This text is 5000 units over the 20000-unit limit, so the project section keeps only its first
// 20000 units and then the cut line.
const QString longText = QString(25000, QLatin1Char('p'));
// The emoji's first half is the 20000th character, so a plain cut would leave it alone.
const QString pairAtCut = QString(19999, QLatin1Char('q')) + QStringLiteral("😀") + QStringLiteral("tail");

INSTANTIATE_TEST_SUITE_P(Texts, InstructionsBlock,
    testing::Values(BlockCase {"both blank", " \n\t", "\n\n  ", std::nullopt},
        BlockCase {"global only", "  Be brief.\n", "", opening + "\n## For all projects\nBe brief.\n" + closing},
        BlockCase {
            "project only", "", "Use tabs.", opening + "\n## For this project (NOBRA.md)\nUse tabs.\n" + closing},
        BlockCase {"both", "Be brief.", "\nUse tabs.\n\n",
            opening + "\n## For all projects\nBe brief.\n\n## For this project (NOBRA.md)\nUse tabs.\n" + closing},
        BlockCase {"a long project text is cut", "", longText,
            opening + "\n## For this project (NOBRA.md)\n" + longText.left(20000) + cutLine + "\n" + closing},
        BlockCase {"exactly at the limit is not cut", QString(20000, QLatin1Char('g')), "",
            opening + "\n## For all projects\n" + QString(20000, QLatin1Char('g')) + "\n" + closing},
        BlockCase {"the cut keeps a surrogate pair whole", pairAtCut, "",
            opening + "\n## For all projects\n" + pairAtCut.left(19999) + cutLine + "\n" + closing}));

// Each test gets a fresh temporary folder that is removed when the fixture is destroyed.
class ProjectInstructionsFile : public testing::Test
{
protected:
    QString folder() const { return m_dir.path(); }
    QString path() const { return Instructions::pathIn(folder()); }

    QByteArray content() const
    {
        QFile file(path());
        // An unopenable file reads as "(missing)", which no test writes, so a missing file is easy
        // to tell apart from an empty one.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    void write(const QByteArray &bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
};

TEST_F(ProjectInstructionsFile, WritesWithAFinalLineFeedAndRemovesForBlankText)
{
    EXPECT_EQ(path(), folder() + "/NOBRA.md");

    // Blank text with no file creates nothing.
    runTask(Instructions::writeProject(folder(), QStringLiteral("  \n")));
    EXPECT_FALSE(QFile::exists(path()));

    // A single unit is saved with a line feed added. Text that already ends in one is saved
    // exactly as given, leading spaces and blank lines included.
    runTask(Instructions::writeProject(folder(), QStringLiteral("x")));
    EXPECT_EQ(content(), QByteArray("x\n"));
    runTask(Instructions::writeProject(folder(), QStringLiteral("  Use tabs.\n\n")));
    EXPECT_EQ(content(), QByteArray("  Use tabs.\n\n"));
    EXPECT_EQ(runTask(Instructions::readProject(folder())), QStringLiteral("  Use tabs.\n\n"));

    // Whitespace-only text removes an existing file, as it creates none when there is no file.
    runTask(Instructions::writeProject(folder(), QStringLiteral(" \n\t\n")));
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(ProjectInstructionsFile, ReadsLenientlyAndNeverFails)
{
    EXPECT_EQ(runTask(Instructions::readProject(folder())), QString());
    EXPECT_EQ(runTask(Instructions::readProject(folder() + "/gone")), QString());

    // The bytes 0xFF and 0xFE are not valid UTF-8. Each one becomes U+FFFD instead of failing the
    // read.
    write("caf\xc3\xa9 \xff\xfe ok\n");
    EXPECT_EQ(runTask(Instructions::readProject(folder())), QStringLiteral("café \uFFFD\uFFFD ok\n"));

    QFile::remove(path());
    // A folder in the file's place also reads as empty text instead of an error.
    ASSERT_TRUE(QDir(folder()).mkdir("NOBRA.md"));
    EXPECT_EQ(runTask(Instructions::readProject(folder())), QString());
}

TEST_F(ProjectInstructionsFile, ReportsWhatCannotBeWrittenOrRemoved)
{
    // The folder itself is missing, so the file cannot be created and the write throws.
    EXPECT_THROW(runTask(Instructions::writeProject(folder() + "/gone", QStringLiteral("x"))), FileError);

    // A folder in the file's place, with something in it, can be neither replaced nor removed.
    ASSERT_TRUE(QDir(folder()).mkpath("NOBRA.md/inside"));
    EXPECT_THROW(runTask(Instructions::writeProject(folder(), QStringLiteral("x"))), FileError);
    // Blank text has to remove the non-empty folder standing in the file's place, which fails, so
    // this also throws and the folder stays.
    EXPECT_THROW(runTask(Instructions::writeProject(folder(), QString())), FileError);
    EXPECT_TRUE(QDir(path()).exists());
}

} // namespace
