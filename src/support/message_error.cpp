/*
 * Keeps the message and its UTF-8 bytes together, encoding them once at construction.
 */
#include "support/message_error.h"

namespace varnel {

// m_utf8 is built from m_message, so m_message must stay declared first.
MessageError::MessageError(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8())
{ }

} // namespace varnel
