#pragma once
// The process adapter for agents with plain-text output, read by PlainTextParser.

#include "runtime/process_cli_adapter.h"

namespace varnel {

class GenericAdapter : public ProcessCliAdapter
{
    Q_OBJECT

public:
    using ProcessCliAdapter::ProcessCliAdapter;

    [[nodiscard]] std::shared_ptr<OutputParser> createParser() const override;
};

} // namespace varnel
