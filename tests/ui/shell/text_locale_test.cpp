// Dates and numbers read in the app's one locale, English (United States), on a system set to
// another: the texts that carry a date, with German as the system's default.

#include "ui/view_world.h"

#include "app/chat/chat_texts.h"
#include "support/text_locale.h"
#include "ui/chat/composer_status.h"
#include "ui/chat/message_rows.h"
#include "ui/status/reset_time_text.h"

#include <QDateTime>
#include <QJSValue>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace {

using namespace varnel;
using namespace Qt::StringLiterals;

// The process's default locale for the test's time, as LANG would set it.
class ForeignDefaultLocale
{
public:
    explicit ForeignDefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ForeignDefaultLocale() { QLocale::setDefault(m_saved); }
    ForeignDefaultLocale(const ForeignDefaultLocale &) = delete;
    ForeignDefaultLocale &operator=(const ForeignDefaultLocale &) = delete;

private:
    QLocale m_saved;
};

qint64 localTimeOf(int month, int day, int hour, int minute)
{
    return QDateTime(QDate(2026, month, day), QTime(hour, minute)).toSecsSinceEpoch();
}

TEST(TextLocale, DatesReadInEnglishWhateverTheSystemsLocale)
{
    const ForeignDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Wednesday 16 December 2026, 09:00; the reset on Thursday evening.
    const qint64 now = localTimeOf(12, 16, 9, 0);
    const qint64 reset = localTimeOf(12, 17, 23, 51);
    const struct {
        const char *name;
        QString shown;
        QString expected;
    } cases[] = {
        {"queued line", queuedStatusLine(u"Claude Code"_s, reset, now),
            u"Queued. Sends when Claude Code resets (Thu 23:51)."_s},
        {"reset notice", formatReset(reset, now), u"Thu 17 Dec, 23:51"_s},
        {"status reset time", formatWeekdayTime(reset), u"Thu 23:51"_s},
        {"status check time", formatClockTime(localTimeOf(12, 16, 8, 5)), u"08:05"_s},
        {"message time", messageTime(localTimeOf(12, 16, 14, 5)), u"14:05"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, c.expected);
    }
}

TEST(TextLocale, TheViewsFormatInEnglishToo)
{
    const ForeignDefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // The app's start prepares the engine as the app does, after the system's locale is read.
    view_testing::ViewWorld world;
    const struct {
        const char *name;
        const char *expression;
        QString expected;
    } cases[] = {
        {"locale", "Qt.locale().name", u"en_US"_s},
        {"number", "Number(1234.5).toLocaleString(Qt.locale(), 'f', 1)", u"1,234.5"_s},
        {"weekday", "Qt.locale().dayName(4, 1)", u"Thu"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QJSValue value = world.engine().evaluate(QString::fromLatin1(c.expression));
        ASSERT_FALSE(value.isError()) << value.toString().toStdString();
        EXPECT_EQ(value.toString(), c.expected);
    }
    EXPECT_EQ(QLocale().name(), textLocale().name());
}

} // namespace
