/*
 * Runs stores and ignores their failures, and cancels an adapter while keeping it alive.
 */
#include "app/chat/chat_controller_support.h"

#include "runtime/cli_adapter.h"

namespace varnel {

QCoro::Task<> quietly(QCoro::Task<> store)
{
    try {
        co_await std::move(store);
    } catch (...) { }
}

QCoro::Task<> cancelHolding(std::shared_ptr<CliAdapter> adapter)
{
    co_await adapter->cancel();
}

} // namespace varnel
