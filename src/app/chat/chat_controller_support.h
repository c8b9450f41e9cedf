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

// The most of one reply that is stored, in UTF-16 units. Even at three bytes of UTF-8 for each
// unit it stays under SQLite's length limit for one value (a billion bytes).
inline constexpr qsizetype storedReplyLimit = 300'000'000;

// The reply as it is stored: whole when it fits the limit, else its head and a mark that says so.
[[nodiscard]] QString storedReply(const QString &text, qsizetype limit);

// The reply of a running attempt as it is saved while it streams: should the application die,
// the row already reads as the interrupted reply it then is.
[[nodiscard]] QString runningReply(const QString &text, qsizetype limit);
// What runningReply ends with after the reply itself.
[[nodiscard]] QString runningReplyEnd();

// Awaits the store and swallows its failure.
QCoro::Task<> quietly(QCoro::Task<> store);

class CliAdapter;
// Cancels the adapter's run, holding the adapter until the cancel is over even when its
// controller goes away meanwhile.
QCoro::Task<> cancelHolding(std::shared_ptr<CliAdapter> adapter);

} // namespace varnel
