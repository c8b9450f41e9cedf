#include "ui/chat/plain_body_document.h"

#include "ui/chat/message_body_rules.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace varnel {

namespace {

// How much of the previous text is compared to tell an append from a new text.
constexpr qsizetype checkedWindow = 64;

// The text layout treats its frame markers as block breaks; they never come from an agent.
QString displayable(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
            c = QChar::ReplacementCharacter;
    }
    return out;
}

// A last "\r" may be the first half of "\r\n" and a last high surrogate the first half of a pair:
// both wait for the next flush, so the document never shows a break or a pair split in two.
qsizetype heldBack(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QChar last = text.back();
    return (last == u'\r' || last.isHighSurrogate()) ? 1 : 0;
}

// Where the tail of a live text starts, as the body's rules cut it: the limit's worth of its end,
// less the second half of a pair the cut would split.
qsizetype liveTailStart(QStringView text)
{
    qsizetype start = std::max<qsizetype>(0, text.size() - bodyCollapseLimit);
    if (start > 0 && text.at(start - 1).isHighSurrogate() && text.at(start).isLowSurrogate())
        ++start;
    return start;
}

} // namespace

qsizetype pieceBoundary(QStringView text, qsizetype at)
{
    if (at <= 0)
        return 0;
    if (at >= text.size())
        return text.size();
    const QChar before = text.at(at - 1);
    if (before.isHighSurrogate() || (before == u'\r' && text.at(at) == u'\n'))
        --at;
    return at;
}

PlainBodyDocument::PlainBodyDocument(QTextDocument *document)
    : m_document(document)
{ }

void PlainBodyDocument::setDocument(QTextDocument *document)
{
    m_document = document;
    remember({});
    m_live = false;
}

void PlainBodyDocument::setBlockFormat(const QTextBlockFormat &format)
{
    if (format == m_blockFormat)
        return;
    m_blockFormat = format;
    if (!m_document)
        return;
    QTextCursor cursor(m_document);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
}

void PlainBodyDocument::showText(const QString &text)
{
    m_live = false;
    remember({});
    rebuild(text);
}

void PlainBodyDocument::appendText(QStringView text)
{
    if (!m_document || m_live || text.isEmpty())
        return;
    m_lastWasRebuild = false;
    insertAt(m_document->characterCount() - 1, text);
}

void PlainBodyDocument::prependText(QStringView text)
{
    if (!m_document || m_live || text.isEmpty())
        return;
    m_lastWasRebuild = false;
    insertAt(0, text);
}

void PlainBodyDocument::insertAt(int position, QStringView text)
{
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    // One change: the shaping kept (below) must be set before the layout that follows the edit.
    cursor.beginEditBlock();
    const int end = position + int(text.size());
    cursor.insertText(displayable(text));
    if (m_keepGlyphs) {
        for (QTextBlock block = m_document->findBlock(position); block.isValid() && block.position() <= end;
            block = block.next())
            block.layout()->setCacheEnabled(true);
    }
    cursor.endEditBlock();
}

void PlainBodyDocument::showLive(const QString &text)
{
    if (!m_document)
        return;
    const qsizetype held = heldBack(text);
    const QStringView source = QStringView(text).left(text.size() - held);
    // More arrived since the last flush than the tail ever shows (a fast agent, a busy window):
    // the tail is laid out anew, instead of all that arrived only to cut most of it away again.
    const bool outgrown = source.size() - m_sourceSize > bodyCollapseLimit + liveTrimSlack;
    if (!m_live || outgrown || !extendsShown(source)) {
        m_live = true;
        remember(source);
        showLiveTail(source);
        return;
    }
    const QStringView added = source.mid(m_sourceSize);
    m_lastWasRebuild = false;
    remember(source);
    if (added.isEmpty())
        return;
    insertAt(m_document->characterCount() - 1, added);

    // Past the limit only the tail stays: "…" in front, the oldest text cut away.
    if (source.size() <= bodyCollapseLimit || liveFillPending())
        return;
    QTextCursor cursor(m_document);
    if (!m_ellipsis) {
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(QStringLiteral("\u2026"));
        m_ellipsis = true;
    }
    // The document's length counts a final block end that the text does not have.
    const int shown = m_document->characterCount() - 1 - 1;
    if (shown <= bodyCollapseLimit + liveTrimSlack)
        return;
    int excess = shown - int(bodyCollapseLimit);
    if (m_document->characterAt(1 + excess).isLowSurrogate())
        ++excess;
    cursor.setPosition(1);
    cursor.setPosition(1 + excess, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Cut back to the limit's worth (as the document counts it): the whole tail shows.
    m_shownStart = m_tailStart;
}

void PlainBodyDocument::showLiveTail(QStringView source)
{
    // The tail's end at once; its start, when there is more of it, by fillLive. Only what shows is
    // copied, never the whole reply.
    m_shownStart = std::max(liveTailStart(source), pieceBoundary(source, source.size() - liveFirstPiece));
    const bool ellipsis = m_shownStart > 0;
    rebuild(ellipsis ? QStringLiteral("\u2026") + source.mid(m_shownStart).toString() : source.toString());
    m_ellipsis = ellipsis;
}

bool PlainBodyDocument::liveFillPending() const
{
    return m_live && m_document && m_shownStart > m_tailStart;
}

bool PlainBodyDocument::fillLive(const QString &text, qsizetype units)
{
    if (!liveFillPending())
        return false;
    // The reply may have grown since (the feed reads it as it is): what is put in lies before the
    // end shown, the same in both.
    const QStringView source = QStringView(text).left(text.size() - heldBack(text));
    if (!extendsShown(source))
        return false;
    const qsizetype start = std::max(m_tailStart, pieceBoundary(text, m_shownStart - units));
    m_lastWasRebuild = false;
    insertAt(m_ellipsis ? 1 : 0, source.sliced(start, m_shownStart - start));
    m_shownStart = start;
    if (m_shownStart == 0 && m_ellipsis) {
        // All of the reply shows: nothing stands for a cut start any more.
        QTextCursor cursor(m_document);
        cursor.setPosition(0);
        cursor.setPosition(1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_ellipsis = false;
    }
    return true;
}

void PlainBodyDocument::remember(QStringView source)
{
    m_sourceSize = source.size();
    m_sourceHead = source.left(checkedWindow).toString();
    m_sourceTail = source.right(checkedWindow).toString();
    m_tailStart = liveTailStart(source);
}

bool PlainBodyDocument::continuesLive(const QString &text) const
{
    return m_live && extendsShown(QStringView(text).left(text.size() - heldBack(text)));
}

bool PlainBodyDocument::extendsShown(QStringView text) const
{
    if (text.size() < m_sourceSize)
        return false;
    // An attempt's text only ever grows; a new attempt starts from nothing. Both ends of the old
    // text are compared, not all of it, so telling the two apart stays cheap however long it is.
    return text.left(m_sourceHead.size()) == m_sourceHead
        && text.mid(m_sourceSize - m_sourceTail.size(), m_sourceTail.size()) == m_sourceTail;
}

void PlainBodyDocument::rebuild(const QString &shown)
{
    m_lastWasRebuild = true;
    if (!m_live) {
        m_ellipsis = false;
        m_shownStart = 0;
    }
    if (!m_document)
        return;
    m_document->clear();
    QTextCursor cursor(m_document);
    // Laid out once, with its format, not once for the text and again for the format.
    cursor.beginEditBlock();
    cursor.setBlockFormat(m_blockFormat);
    cursor.insertText(displayable(shown));
    if (m_keepGlyphs) {
        for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
            block.layout()->setCacheEnabled(true);
    }
    cursor.endEditBlock();
}

} // namespace varnel
