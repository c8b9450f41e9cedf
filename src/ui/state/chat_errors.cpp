/*
 * Turns the exception currently being handled into message text, so it must be called inside a
 * catch block, where it rethrows and sorts that exception by type.
 */
#include "ui/state/chat_errors.h"

#include "core/checkpoint_service.h"

#include <exception>

namespace varnel {

QString errorText()
{
    try {
        throw;
    } catch (const CheckpointException &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace varnel
