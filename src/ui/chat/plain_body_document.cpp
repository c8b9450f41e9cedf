#include "ui/chat/plain_body_document.h"

#include "ui/chat/message_body_rules.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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

} // namespace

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
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(displayable(text));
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
        // Only a held-back unit makes a copy of the reply; otherwise the rules see the text itself.
        const QString whole = held ? source.toString() : text;
        rebuild(bodyView({.text = whole, .markdown = false, .live = true, .expanded = false}).shown);
        return;
    }
    const QStringView added = source.mid(m_sourceSize);
    m_lastWasRebuild = false;
    remember(source);
    if (added.isEmpty())
        return;
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(displayable(added));

    // Past the limit only the tail stays: "…" in front, the oldest text cut away.
    if (source.size() <= bodyCollapseLimit)
        return;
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
}

void PlainBodyDocument::remember(QStringView source)
{
    m_sourceSize = source.size();
    m_sourceHead = source.left(checkedWindow).toString();
    m_sourceTail = source.right(checkedWindow).toString();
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
    m_ellipsis = m_live && m_sourceSize > bodyCollapseLimit;
    if (!m_document)
        return;
    m_document->clear();
    QTextCursor cursor(m_document);
    // Laid out once, with its format, not once for the text and again for the format.
    cursor.beginEditBlock();
    cursor.setBlockFormat(m_blockFormat);
    cursor.insertText(displayable(shown));
    cursor.endEditBlock();
}

} // namespace varnel
