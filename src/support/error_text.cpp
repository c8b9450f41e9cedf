/*
 * Turns a stored exception into user-facing text by rethrowing it and catching by type.
 */
#include "support/error_text.h"

#include "support/command_error.h"

namespace varnel {

QString errorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CommandError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace varnel
