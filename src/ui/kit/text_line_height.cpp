#include "ui/kit/text_line_height.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace varnel {

TextLineHeight::TextLineHeight(QObject *parent)
    : QObject(parent)
{ }

void TextLineHeight::setDocument(QQuickTextDocument *document)
{
    if (m_document == document)
        return;
    QObject::disconnect(m_connection);
    m_document = document;
    if (QTextDocument *text = textDocument())
        m_connection = connect(text, &QTextDocument::contentsChanged, this, &TextLineHeight::apply);
    apply();
    Q_EMIT documentChanged();
}

void TextLineHeight::setFactor(double factor)
{
    if (qFuzzyCompare(m_factor, factor))
        return;
    m_factor = factor;
    apply();
    Q_EMIT factorChanged();
}

QTextDocument *TextLineHeight::textDocument() const
{
    return m_document ? m_document->textDocument() : nullptr;
}

void TextLineHeight::apply()
{
    QTextDocument *text = textDocument();
    if (!text || m_applying)
        return;
    const qreal percent = m_factor * 100;
    bool missing = false;
    for (QTextBlock block = text->begin(); block.isValid() && !missing; block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        missing = format.lineHeightType() != QTextBlockFormat::ProportionalHeight
            || !qFuzzyCompare(format.lineHeight(), percent);
    }
    if (!missing)
        return;
    m_applying = true;
    QTextBlockFormat spacing;
    spacing.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    // The spacing is no edit of the user's: it joins the edit that lost it, so one undo takes
    // back the user's change and never only the spacing. With nothing to join (the text was just
    // replaced, which clears the history) it must not become the first step of the history.
    if (text->availableUndoSteps() > 0) {
        cursor.joinPreviousEditBlock();
        cursor.mergeBlockFormat(spacing);
        cursor.endEditBlock();
    } else {
        const bool undo = text->isUndoRedoEnabled();
        text->setUndoRedoEnabled(false);
        cursor.mergeBlockFormat(spacing);
        text->setUndoRedoEnabled(undo);
    }
    m_applying = false;
}

} // namespace varnel
