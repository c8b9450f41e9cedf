/*
 * Keeps the message and the UTF-8 copy that what() returns.
 */
#include "core/file_error.h"

namespace varnel {

FileError::FileError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{ }

} // namespace varnel
