#include "ui/chat/message_body_view.h"

#include "ui/chat/message_body_rules.h"
#include "ui/kit/nobra_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QQuickTextDocument>
#include <QTextDocument>
#include <QTimer>

namespace varnel {

MessageBodyView::MessageBodyView(QObject *parent)
    : QObject(parent)
{ }

MessageBodyView::~MessageBodyView() = default;

void MessageBodyView::classBegin()
{
    m_complete = false;
}

void MessageBodyView::componentComplete()
{
    // Everything is bound by now: the first layout happens once, before the row is first drawn,
    // so the list knows the row's real height.
    m_complete = true;
    rebuild();
}

void MessageBodyView::setTextDocument(QQuickTextDocument *document)
{
    if (m_textDocument == document)
        return;
    m_textDocument = document;
    attach(document ? document->textDocument() : nullptr);
    Q_EMIT textDocumentChanged();
}

void MessageBodyView::setDocument(QTextDocument *document)
{
    attach(document);
}

void MessageBodyView::attach(QTextDocument *document)
{
    if (m_document)
        disconnect(m_document->documentLayout(), nullptr, this, nullptr);
    m_document = document;
    m_plain.setDocument(document);
    if (document) {
        connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MessageBodyView::scheduleDecorations);
    }
    rebuild();
}

void MessageBodyView::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    if (m_live && m_shownLive && m_complete && m_document) {
        // A flush of the live reply: only what arrived is laid out.
        m_plain.showLive(m_text);
        return;
    }
    rebuild();
}

void MessageBodyView::setMarkdown(bool markdown)
{
    if (m_markdown == markdown)
        return;
    m_markdown = markdown;
    Q_EMIT markdownChanged();
    rebuild();
}

void MessageBodyView::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    Q_EMIT liveChanged();
    rebuild();
}

void MessageBodyView::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    Q_EMIT expandedChanged();
    rebuild();
}

template<typename T>
void MessageBodyView::setStyleValue(T &member, const T &value)
{
    if (member == value)
        return;
    member = value;
    Q_EMIT styleChanged();
    // A theme change sets the colours one by one: they are laid out once, together.
    scheduleRebuild();
}

void MessageBodyView::setBodyFont(const QFont &font)
{
    setStyleValue(m_bodyFont, font);
}

void MessageBodyView::setLineHeight(qreal height)
{
    setStyleValue(m_lineHeight, height);
}

void MessageBodyView::setTextColor(const QColor &color)
{
    setStyleValue(m_textColor, color);
}

void MessageBodyView::setMutedColor(const QColor &color)
{
    setStyleValue(m_mutedColor, color);
}

void MessageBodyView::setAccentColor(const QColor &color)
{
    setStyleValue(m_accentColor, color);
}

void MessageBodyView::setSurfaceRaisedColor(const QColor &color)
{
    setStyleValue(m_surfaceRaisedColor, color);
}

void MessageBodyView::setBorderColor(const QColor &color)
{
    setStyleValue(m_borderColor, color);
}

MarkdownStyle MessageBodyView::style() const
{
    return {
        .body = m_bodyFont,
        .lineHeight = m_lineHeight,
        .mono = NobraTheme::monoStyle(12.5).font,
        .inlineCodeSize = 12.5,
        .heading1 = NobraTheme::textFont(TextRole::titleLarge),
        .heading2 = NobraTheme::textFont(TextRole::titleMedium),
        .heading3 = NobraTheme::textFont(TextRole::titleSmall),
        .text = m_textColor,
        .muted = m_mutedColor,
        .accent = m_accentColor,
        .surfaceRaised = m_surfaceRaisedColor,
        .border = m_borderColor,
    };
}

QTextBlockFormat MessageBodyView::plainBlockFormat() const
{
    QTextBlockFormat format;
    format.setLineHeight(m_lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    return format;
}

void MessageBodyView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_rebuildPending)
            rebuild();
    });
}

void MessageBodyView::rebuild()
{
    m_rebuildPending = false;
    if (!m_complete)
        return;
    const BodyView view = bodyView({.text = m_text, .markdown = m_markdown, .live = m_live, .expanded = m_expanded});
    const bool shownChange = view.expandLabel != m_expandLabel || view.markdown != m_markdownShown;
    m_expandLabel = view.expandLabel;
    m_markdownShown = view.markdown;
    m_shownLive = m_live;
    if (m_document) {
        m_plain.setBlockFormat(plainBlockFormat());
        if (m_live) {
            m_plain.setDocument(m_document);
            m_plain.showLive(m_text);
        } else if (view.markdown) {
            // The plain filler must not take the rendered document for its own text later.
            m_plain.setDocument(m_document);
            renderMarkdown(*m_document, view.shown, style());
        } else {
            m_plain.showText(view.shown);
        }
    }
    if (shownChange)
        Q_EMIT shownChanged();
    updateDecorations();
}

void MessageBodyView::scheduleDecorations()
{
    if (m_decorationsPending || !m_markdownShown)
        return;
    m_decorationsPending = true;
    QTimer::singleShot(0, this, [this] { updateDecorations(); });
}

void MessageBodyView::updateDecorations()
{
    m_decorationsPending = false;
    QList<Decoration> next;
    if (m_document && m_markdownShown)
        next = decorationsOf(*m_document);
    if (next == m_decorations)
        return;
    m_decorations = next;
    Q_EMIT decorationsChanged();
}

QVariantList MessageBodyView::decorations() const
{
    QVariantList out;
    for (const Decoration &decoration : m_decorations) {
        const QString kind = decoration.kind == DecorationKind::codeBlock ? QStringLiteral("code")
            : decoration.kind == DecorationKind::quote                    ? QStringLiteral("quote")
                                                                          : QStringLiteral("rule");
        out.append(QVariantMap {
            {QStringLiteral("kind"), kind},
            {QStringLiteral("x"), decoration.rect.x()},
            {QStringLiteral("y"), decoration.rect.y()},
            {QStringLiteral("width"), decoration.rect.width()},
            {QStringLiteral("height"), decoration.rect.height()},
        });
    }
    return out;
}

QFont MessageBodyView::messageBodyFont()
{
    return fontOfPixelSize(NobraTheme::textFont(TextRole::bodyMedium), 14.5);
}

QString MessageBodyView::linkCopiedText(const QString &address)
{
    if (address.isEmpty())
        return {};
    return QStringLiteral("Link copied: ") + address;
}

} // namespace varnel
