#pragma once
// A failure of reading, writing or deleting one of the files the application keeps for the user
// (skill files, the project's instructions file), carrying the sentence shown to the user.

#include "support/message_error.h"

namespace varnel {

class FileError : public MessageError
{
public:
    using MessageError::MessageError;
};

} // namespace varnel
