#pragma once
// Keeps a text document showing a message as plain text. A live reply grows by appends: what
// arrived since the last flush is added at the end (and the head beyond the collapse limit cut
// away), so a flush costs what arrived, not the length of the reply.

#include <QString>
#include <QTextBlockFormat>

class QTextDocument;

namespace varnel {

// A live reply's head is cut away only once the tail shown is this far past the collapse limit,
// and then back to the limit: a cut at the front moves every line after it, so it is paid once
// every few dozen flushes instead of at each one.
inline constexpr qsizetype liveTrimSlack = 4096;

class PlainBodyDocument
{
public:
    explicit PlainBodyDocument(QTextDocument *document = nullptr);

    void setDocument(QTextDocument *document);
    // Line height and spacing of every block; a change lays the text out again.
    void setBlockFormat(const QTextBlockFormat &format);

    // Shows the text as it is.
    void showText(const QString &text);
    // Adds to the end of a text shown by showText; only what is added is laid out.
    void appendText(QStringView text);
    // Shows a live reply: "…" and its tail once it is past the collapse limit, appending when
    // the text grew from the one shown before. The tail grows up to the slack past the limit
    // between two cuts.
    void showLive(const QString &text);

    // Whether the last call laid the whole document out again (for tests and benchmarks).
    [[nodiscard]] bool lastWasRebuild() const { return m_lastWasRebuild; }

private:
    void rebuild(const QString &shown);
    [[nodiscard]] bool extendsShown(QStringView text) const;
    void remember(QStringView source);

    QTextDocument *m_document = nullptr;
    QTextBlockFormat m_blockFormat;
    // The live text the document shows (less a held-back last unit, see showLive): its length and
    // both its ends. Not the text itself: holding a share of the controller's buffer would make
    // its next append copy all of it.
    qsizetype m_sourceSize = 0;
    QString m_sourceHead;
    QString m_sourceTail;
    bool m_live = false;
    bool m_ellipsis = false;
    bool m_lastWasRebuild = false;
};

} // namespace varnel
