// The settings store and the readers of its stored forms.

#include "data/settings_keys.h"
#include "data/settings_repository.h"
#include "data_test_helpers.h"
#include "harness/async_helpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace varnel;
using data_testing::rawQuery;
using data_testing::TempDatabase;
using testing_support::runTask;

namespace {

// The repository reads its clock from now, so a test sets now before a write to choose the time
// stored with it; repo is declared after t and now, so both exist when it is built.
struct SettingsRepositoryTest : ::testing::Test {
    TempDatabase t;
    qint64 now = 1000;
    SettingsRepository repo {*t.db, [this] {
                                 return now;
                             }};
};

TEST_F(SettingsRepositoryTest, GetBoolTakesOnlyTheExactTexts)
{
    struct Case {
        std::optional<QString> stored;
        bool fallback;
        bool expected;
    };
    // Only the exact lowercase "true" and "false" are read as that value; any other text,
    // including "TRUE", " true" and "1", and a missing row, gives the fallback.
    const std::vector<Case> cases {
        {u"true"_s, false, true},
        {u"false"_s, true, false},
        {u"TRUE"_s, false, false},
        {u" true"_s, false, false},
        {u"False"_s, true, true},
        {u"1"_s, false, false},
        {std::nullopt, true, true},
        {std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        // Every case writes or removes the one key, so no case sees the row of the case before it.
        if (c.stored)
            runTask(repo.setString(u"flag"_s, *c.stored));
        else
            runTask(repo.remove(u"flag"_s));
        EXPECT_EQ(runTask(repo.getBool(u"flag"_s, c.fallback)), c.expected)
            << (c.stored ? c.stored->toStdString() : "(no row)") << " fallback " << c.fallback;
    }
}

TEST_F(SettingsRepositoryTest, WritesKeepOneRowPerKeyWithTheLatestTime)
{
    runTask(repo.setBool(u"auto_return"_s, false));
    // A value written with setBool reads back through getBool; the fallback true shows the stored
    // false was found.
    EXPECT_FALSE(runTask(repo.getBool(u"auto_return"_s, true)));
    now = 2000;
    runTask(repo.setString(u"auto_return"_s, u"true"_s));
    EXPECT_EQ(runTask(repo.getString(u"auto_return"_s)), u"true"_s);
    runTask(t.db->close());
    // One row for the key even after two writes of different kinds: the later text "true" with the
    // later time 2000 replaced the first write.
    EXPECT_EQ(rawQuery(t.file(), u"SELECT * FROM settings"_s), QStringList {u"auto_return|true|2000"_s});
}

TEST_F(SettingsRepositoryTest, RemoveDeletesTheRowAndIgnoresMissingKeys)
{
    runTask(repo.setString(u"last_session_id"_s, u"abc"_s));
    runTask(repo.remove(u"last_session_id"_s));
    // Removing a key that was never written does not throw.
    runTask(repo.remove(u"never_written"_s));
    EXPECT_EQ(runTask(repo.getString(u"last_session_id"_s)), std::nullopt);
}

TEST_F(SettingsRepositoryTest, DatabaseErrorsReachTheCaller)
{
    runTask(t.db->close());
    // With the database closed, the call throws DbError rather than answering a fallback, both for
    // reads and for writes.
    EXPECT_THROW(runTask(repo.getString(u"k"_s)), DbError);
    EXPECT_THROW(runTask(repo.setBool(u"k"_s, true)), DbError);
}

TEST(SettingsKeys, StoredFormsReadByTheirRules)
{
    using namespace settings_keys;
    struct MinutesCase {
        std::optional<QString> stored;
        int expected;
    };
    // Minutes count only as a whole number from 1 to 1440: 0, 1441, "12.5", "abc" and no value all
    // give 60.
    for (const MinutesCase &c : std::vector<MinutesCase> {{u"0"_s, 60}, {u"1441"_s, 60}, {u"abc"_s, 60},
             {u"12.5"_s, 60}, {std::nullopt, 60}, {u"1"_s, 1}, {u"1440"_s, 1440}})
        EXPECT_EQ(readFallbackCooldownMinutes(c.stored), c.expected) << c.stored.value_or(u"(none)"_s).toStdString();

    EXPECT_EQ(readThemeMode(u"dark"_s), u"dark"_s);
    EXPECT_EQ(readThemeMode(u"light"_s), u"light"_s);
    // The theme mode matches case-sensitively: "Dark" is not "dark", so it falls back to "system".
    EXPECT_EQ(readThemeMode(u"Dark"_s), u"system"_s);
    EXPECT_EQ(readThemeMode(std::nullopt), u"system"_s);

    // Consent counts only for the exact text "1".
    EXPECT_TRUE(readConsentAccepted(u"1"_s));
    EXPECT_FALSE(readConsentAccepted(u"2"_s));
    EXPECT_FALSE(readConsentAccepted(std::nullopt));
}

} // namespace
