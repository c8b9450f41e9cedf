/*
 * quietly awaits a task and drops any exception it throws. cancelHolding keeps its adapter alive
 * until that adapter's cancel has finished.
 */
#include "ui/state/chat_controller_support.h"

#include "adapters/cli_adapter.h"

namespace varnel {

QCoro::Task<> quietly(QCoro::Task<> store)
{
    try {
        co_await std::move(store);
    } catch (...) { }
}

QCoro::Task<> cancelHolding(std::shared_ptr<CliAdapter> adapter)
{
    auto cancel = adapter->cancel();
    co_await std::move(cancel);
}

} // namespace varnel
