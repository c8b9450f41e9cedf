#pragma once
// The one locale of the application's texts, English (United States): a date or number that the
// user reads is written the same whatever locale the system is set to, like every other text.

#include <QLocale>

namespace varnel {

[[nodiscard]] const QLocale &textLocale();

// Makes textLocale() the default locale of the process, for what formats with QLocale() (QML's
// dates and numbers among them). Done once when the app starts.
void useTextLocale();

} // namespace varnel
