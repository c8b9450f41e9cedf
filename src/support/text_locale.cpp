/*
 * The locale is a function-local static, built on first use and then shared.
 */
#include "support/text_locale.h"

namespace varnel {

const QLocale &textLocale()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

void useTextLocale()
{
    QLocale::setDefault(textLocale());
}

} // namespace varnel
