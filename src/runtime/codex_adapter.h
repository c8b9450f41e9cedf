#pragma once
// The process adapter for agents with Codex JSON event lines, read by CodexJsonParser with the limit patterns.

#include "runtime/process_cli_adapter.h"

namespace varnel {

class CodexAdapter : public ProcessCliAdapter
{
    Q_OBJECT

public:
    using ProcessCliAdapter::ProcessCliAdapter;

    [[nodiscard]] std::shared_ptr<OutputParser> createParser() const override;
};

} // namespace varnel
