#include "platform/output_pipe.h"

// Windows: QProcess's own pipe reader already reads a child's output off the event loop, into
// memory, so nothing more is needed there: children's output goes through QProcess.

namespace varnel::platform {

std::unique_ptr<OutputPipe> OutputPipe::create()
{
    return nullptr;
}

OutputPipe::~OutputPipe() = default;

void OutputPipe::attach(QProcess &, QProcess::ProcessChannel)
{ }

void OutputPipe::releaseChildEnd()
{ }

OutputPipe::Read OutputPipe::read(char *, qsizetype)
{
    return {};
}

void OutputPipe::stop()
{ }

} // namespace varnel::platform
