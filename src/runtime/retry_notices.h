#pragma once
// The notices an agent prints on its error output while it retries a failed request to its model
// API by itself ("Attempt 2 failed with status 429. Retrying with backoff..."), read as the output
// arrives. Each notice is news for the reply's live status; one that names a usage limit means the
// agent will only keep retrying, for minutes, until it gives up.

#include "support/terminal_escapes.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace varnel {

class RetryNotices
{
public:
    // A status longer than this is cut, with "…": the line may carry a whole JSON error.
    static constexpr qsizetype longestStatus = 300;
    // A notice is kept up to this length, and over at most this many lines.
    static constexpr qsizetype longestNotice = 4000;
    static constexpr int mostLines = 20;

    explicit RetryNotices(QStringList limitPatterns);

    struct Reading {
        // The first line of each notice that began in the piece, in order.
        QStringList statuses;
        // The notice as far as it has arrived with this piece, the first time it names a usage
        // limit; reported once for all the output.
        std::optional<QString> limit;
    };

    // Takes the next piece of decoded error output; a line counts once its end has arrived (a
    // line feed, a carriage return plus line feed, or a lone carriage return).
    [[nodiscard]] Reading add(QStringView piece);
    // The output has ended: a last line without an end counts too.
    [[nodiscard]] Reading finish();

private:
    void takeLine(Reading &reading);
    void endNotice();
    [[nodiscard]] Reading settle(Reading reading);

    QStringList m_lowerPatterns;
    TerminalEscapeFilter m_escapes;
    QString m_line;
    bool m_afterReturn = false;
    // The open notice: its lines so far, joined by line feeds.
    std::optional<QString> m_notice;
    int m_noticeLines = 0;
    bool m_noticeNamesLimit = false;
    // A notice that named a limit and ended before the piece was read to its end.
    std::optional<QString> m_limitNotice;
    bool m_limitReported = false;
};

} // namespace varnel
