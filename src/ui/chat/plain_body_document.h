#pragma once
// Keeps a text document showing a message as plain text. A live reply grows by appends: what
// arrived since the last flush is added at the end (and the head beyond the collapse limit cut
// away), so a flush costs what arrived, not the length of the reply. A long text can go in by
// pieces: its end first and the rest before it, or its start first and the rest after it.

#include <QString>
#include <QTextBlockFormat>

class QTextDocument;

namespace varnel {

// A live reply's head is cut away only once the tail shown is this far past the collapse limit,
// and then back to the limit: a cut at the front moves every line after it, so it is paid once
// every few dozen flushes instead of at each one.
inline constexpr qsizetype liveTrimSlack = 4096;
// A live reply shown anew (a new attempt, or a flush that brought more than its tail shows) lays
// out this much of its end at once, more than any window shows of it; the rest of its tail goes
// in before it by pieces (fillLive).
inline constexpr qsizetype liveFirstPiece = 16'384;

// Where a piece of a text may begin or end: never between the two halves of a pair or of a
// "\r\n". A boundary that would fall there moves one unit towards the text's start.
[[nodiscard]] qsizetype pieceBoundary(QStringView text, qsizetype at);

class PlainBodyDocument
{
public:
    explicit PlainBodyDocument(QTextDocument *document = nullptr);

    void setDocument(QTextDocument *document);
    // Line height and spacing of every block; a change lays the text out again.
    void setBlockFormat(const QTextBlockFormat &format);
    // The lines keep their shaping once laid out, for a view that draws all of them (it would
    // shape them again). Applies to the text shown from now on.
    void setKeepGlyphs(bool keep) { m_keepGlyphs = keep; }

    // Shows the text as it is.
    void showText(const QString &text);
    // Adds to the end, or to the start, of a text shown by showText; only what is added is laid
    // out.
    void appendText(QStringView text);
    void prependText(QStringView text);
    // Shows a live reply: "…" and its tail once it is past the collapse limit, appending when
    // the text grew from the one shown before. The tail grows up to the slack past the limit
    // between two cuts. Shown anew, only the last liveFirstPiece of the tail goes in at once.
    void showLive(const QString &text);
    // Whether showLive would add to what shows, rather than show the text anew.
    [[nodiscard]] bool continuesLive(const QString &text) const;
    // The live tail shows less of the reply than it will: its start is still to go in.
    [[nodiscard]] bool liveFillPending() const;
    // Puts up to `units` more of the tail's start in, before what shows. The text is the one last
    // given to showLive, or that text grown since; does nothing (and answers false) when it is not.
    bool fillLive(const QString &text, qsizetype units);

    // Whether the last call laid the whole document out again (for tests and benchmarks).
    [[nodiscard]] bool lastWasRebuild() const { return m_lastWasRebuild; }

private:
    void rebuild(const QString &shown);
    void showLiveTail(QStringView source);
    void insertAt(int position, QStringView text);
    [[nodiscard]] bool extendsShown(QStringView text) const;
    void remember(QStringView source);

    QTextDocument *m_document = nullptr;
    QTextBlockFormat m_blockFormat;
    bool m_keepGlyphs = false;
    // The live text the document shows (less a held-back last unit, see showLive): its length and
    // both its ends. Not the text itself: holding a share of the controller's buffer would make
    // its next append copy all of it.
    qsizetype m_sourceSize = 0;
    QString m_sourceHead;
    QString m_sourceTail;
    // Where in the live text the shown tail starts, and where it starts once all of it is in.
    qsizetype m_shownStart = 0;
    qsizetype m_tailStart = 0;
    bool m_live = false;
    bool m_ellipsis = false;
    bool m_lastWasRebuild = false;
};

} // namespace varnel
