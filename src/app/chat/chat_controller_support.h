#pragma once
// Small pieces every part of the chat controller shares: the reply placeholders, and stores whose
// failure changes nothing the user sees.

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace varnel {

// Shown or stored as a reply's content, but never counted as a reply.
inline const QString placeholderInterrupted = QStringLiteral("(Interrupted)");
inline const QString placeholderNoOutput = QStringLiteral("(No output)");
inline const QString placeholderStopped = QStringLiteral("(Stopped)");

[[nodiscard]] inline bool isPlaceholder(const QString &content)
{
    return content == placeholderInterrupted || content == placeholderNoOutput || content == placeholderStopped;
}

// Awaits the store and swallows its failure.
QCoro::Task<> quietly(QCoro::Task<> store);

class CliAdapter;
// Cancels the adapter's run, holding the adapter until the cancel is over even when its
// controller goes away meanwhile.
QCoro::Task<> cancelHolding(std::shared_ptr<CliAdapter> adapter);

} // namespace varnel
