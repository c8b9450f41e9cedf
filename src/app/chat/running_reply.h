#pragma once
// The reply of a chat's running attempt, and the only holder of its text: shows what arrived at
// most every 60 ms, saves it to its row every few seconds while it streams (so a crash keeps what
// was read, marked as cut off), and stores it whole, or cut with a mark when too big, once it
// settles.

#include "app/chat/reply_text.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace varnel {

class TranscriptRepository;

// The most of one reply that is stored, in UTF-16 units. Even at three bytes of UTF-8 for each
// unit it stays under SQLite's length limit for one value (a billion bytes).
inline constexpr qsizetype storedReplyLimit = 300'000'000;

// The most of a running reply that its saves keep, in UTF-16 units. A save writes its row whole,
// which takes a few times the row's size on the database's thread: past this the row keeps the
// head saved so far, marked as cut off, until the reply settles.
inline constexpr qsizetype runningReplySaveLimit = qsizetype(8) << 20;

class RunningReply : public QObject
{
    Q_OBJECT
public:
    // A steady clock, in milliseconds.
    using Clock = std::function<std::chrono::milliseconds()>;

    struct Options {
        std::shared_ptr<TranscriptRepository> transcript {};
        // The most of one reply that is stored; a longer one is kept as its head and a mark.
        qsizetype limit = storedReplyLimit;
        // How often the text of a running reply is saved.
        std::chrono::milliseconds saveInterval = std::chrono::seconds(3);
        // How much of a running reply its saves keep at most.
        qsizetype runningSaveLimit = runningReplySaveLimit;
        // What the saves are timed by; a steady clock of the system when unset.
        Clock clock {};
    };

    explicit RunningReply(Options options, QObject *parent = nullptr);

    // What is shown of the reply: all that arrived up to the last flush. A copy shares its blocks.
    [[nodiscard]] const ReplyText &shown() const { return m_shown; }
    // Nothing arrived in this attempt.
    [[nodiscard]] bool isEmpty() const { return m_text.isEmpty(); }
    // The whole reply so far, what arrived since the last flush included, as one text.
    [[nodiscard]] QString text() const { return m_text.toString(); }

    // A new attempt's reply, written to the row rowId: empty, and flushed every 60 ms from now on.
    void begin(const QString &rowId);
    // A piece of the reply as it arrived.
    void append(const QString &piece);
    // Shows what arrived since the last flush.
    void flush();
    // What each 60 ms brings: the flush, and the save of the running reply when one is due. Also
    // while the agent is quiet (a long tool run), so what it wrote before is saved.
    void tick();
    // No more flushes or saves of this attempt: it ended, was cut off or is being abandoned.
    void stopFlushing();

    // Ends the reply of the row rowId as what arrived, or as whenEmpty when nothing did: shown and
    // stored as it is kept (cut with a mark when too big), which it answers. With neither, the
    // row is deleted and the answer is absent. A reply of more than one block is too long to hold
    // twice while it is stored: the answer is then its first block, and settledInFull brings the
    // whole text once it is stored.
    std::optional<QString> settle(const QString &rowId, const std::optional<QString> &whenEmpty);
    // Ends the reply of the row rowId by deleting the row, whatever it held.
    void discard(const QString &rowId);
    // The chat goes away while the reply of the row rowId runs: the row keeps what was read,
    // marked as cut off.
    void keepInterrupted(const QString &rowId);

Q_SIGNALS:
    void shownChanged();
    // A write of the reply failed: it stays on screen but is not kept as shown.
    void saveFailed(const QString &error);
    // The reply of the row rowId, which settle answered only the head of, is stored and held whole
    // again as content.
    void settledInFull(const QString &rowId, const QString &content);

private:
    void setShown(ReplyText text);
    void saveIfDue();
    QCoro::Task<> save(QString rowId, std::optional<QString> storedEnd, QStringList pieces, qsizetype savedLength);
    QCoro::Task<> store(QString rowId, QString content);
    // Stores the blocks as the row's content, letting go of each once it is written down, and
    // (answerContent) brings the whole text back with settledInFull.
    QCoro::Task<> storeBlocks(QString rowId, QStringList blocks, bool answerContent);
    // Where the first n units of the shown text end without cutting a pair in two.
    [[nodiscard]] qsizetype shownHeadEnd(qsizetype n) const;

    Options m_options;
    QTimer m_flushTimer;
    // The reply is held once: m_text has all that arrived; m_shown is a copy of it as it was at
    // the last flush, sharing all its blocks, so that a flush costs nothing whatever the size.
    ReplyText m_text;
    ReplyText m_shown;
    // The row of the running reply; absent once it settled.
    std::optional<QString> m_rowId;
    // The running reply's saves: when the last one started, how much of the shown text the row
    // holds (absent: not known, after a failed save), whether a save is still being written, and
    // whether this attempt already told of one that failed.
    std::chrono::milliseconds m_lastSave {0};
    // How long the last save took to be written; the next waits for a few times that.
    std::chrono::milliseconds m_lastSaveCost {0};
    std::optional<qsizetype> m_savedLength = 0;
    bool m_saving = false;
    bool m_saveFailed = false;
};

} // namespace varnel
