#include "ui/state/chat_controller_support.h"

namespace varnel {

QCoro::Task<> quietly(QCoro::Task<> store)
{
    try {
        co_await std::move(store);
    } catch (...) { }
}

} // namespace varnel
