#pragma once
// The process adapter for agents with stream-JSON output, read by ClaudeStreamParser with the limit patterns.

#include "runtime/process_cli_adapter.h"

namespace varnel {

class ClaudeAdapter : public ProcessCliAdapter
{
    Q_OBJECT

public:
    using ProcessCliAdapter::ProcessCliAdapter;

    [[nodiscard]] std::shared_ptr<OutputParser> createParser() const override;
};

} // namespace varnel
