#include "app/chat/chat_controller_support.h"

#include "runtime/cli_adapter.h"
#include "support/text_cut.h"

namespace varnel {

QString storedReply(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    return headOf(text, limit)
        + QStringLiteral("\n\n[Reply cut here: only its first %1 characters could be kept.]").arg(limit);
}

QString runningReplyEnd()
{
    return QStringLiteral("\n\n") + placeholderInterrupted;
}

QString runningReply(const QString &text, qsizetype limit)
{
    return storedReply(text, limit) + runningReplyEnd();
}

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
