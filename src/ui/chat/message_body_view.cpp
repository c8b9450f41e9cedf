#include "ui/chat/message_body_view.h"

#include "ui/chat/message_body_rules.h"
#include "ui/kit/nobra_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QQuickTextDocument>
#include <QScopedValueRollback>
#include <QStringTokenizer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace varnel {

namespace {

// The body style's size and that of code, in drawn pixels.
constexpr qreal bodyPixelSize = 14.5;
constexpr qreal codePixelSize = 12.5;

// A long plain text is shown this much at once, then this much at a time until the step's time is
// spent, over the frames that follow: the user sees the part in sight at once and the window keeps
// answering while the rest goes in.
constexpr qsizetype fillPiece = 8192;
constexpr qsizetype firstPlainPiece = 2 * fillPiece;
// What a step of filling may take on the UI thread, the first one (as the body is made, or its
// text changes) included: with what else a frame does, it stays within one.
constexpr std::chrono::nanoseconds fillStepTime = std::chrono::milliseconds(6);
// The first step after the text's start comes this long after it, so that the frame that shows the
// start (and the rows made with it) is drawn between them; the steps after it come as soon as the
// event loop is free, and the frames come between them. A live reply's tail fills in above what
// is in sight while the reply streams, a step a frame: the flushes and the agent's output keep
// their share of the thread.
constexpr int firstFillInterval = 10;
constexpr int liveFillInterval = 16;
// Each piece costs a step no more than its own size only while the text view draws just what is
// in sight: it would draw everything in so far again after each one.
static_assert(firstPlainPiece > bodyInSightLength);
static_assert(liveFirstPiece == firstPlainPiece);

// Where a piece may end: never between the two halves of a pair or of a "\r\n".
qsizetype pieceEnd(const QString &text, qsizetype end)
{
    if (end >= text.size())
        return text.size();
    const QChar last = text.at(end - 1);
    if (last.isHighSurrogate() || last == u'\r')
        ++end;
    return end;
}

} // namespace

MessageBodyView::MessageBodyView(QObject *parent)
    : QObject(parent)
{
    m_fillTimer.setSingleShot(true);
    m_fillTimer.setInterval(0);
    connect(&m_fillTimer, &QTimer::timeout, this, &MessageBodyView::fillStep);
}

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

void MessageBodyView::setEditor(QQuickItem *editor)
{
    if (m_editor == editor)
        return;
    if (m_editor)
        m_editor->setFlag(QQuickItem::ItemObservesViewport, false);
    m_editor = editor;
    m_inSightOnly = false;
    Q_EMIT editorChanged();
    updateInSightOnly();
}

void MessageBodyView::updateInSightOnly()
{
    const bool inSight = m_editor && (m_live || m_shownLength > bodyInSightLength || m_stepped);
    if (inSight == m_inSightOnly)
        return;
    m_inSightOnly = inSight;
    m_editor->setFlag(QQuickItem::ItemObservesViewport, inSight);
}

qreal MessageBodyView::drawnFrom(qreal top) const
{
    // Asked at every frame that moves the list: a body drawn whole has nothing to look up.
    return m_inSightOnly && m_document ? varnel::drawnFrom(*m_document, top) : top;
}

void MessageBodyView::setDocument(QTextDocument *document)
{
    attach(document);
}

void MessageBodyView::attach(QTextDocument *document)
{
    if (m_document)
        disconnect(m_document->documentLayout(), nullptr, this, nullptr);
    stopFilling();
    m_document = document;
    m_plain.setDocument(document);
    if (document) {
        // Read-only text: an undo history would only keep a second copy of everything shown.
        document->setUndoRedoEnabled(false);
        connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &MessageBodyView::followLayout);
    }
    rebuild();
}

void MessageBodyView::setText(const QString &text)
{
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    if (m_live && m_feed)
        return;
    if (m_live && m_shownLive && m_complete && m_document) {
        showLiveFlush(m_text);
        return;
    }
    rebuild();
}

void MessageBodyView::showLiveFlush(const QString &text)
{
    if (!m_plain.continuesLive(text)) {
        // A text that no longer continues the one shown is laid out anew from the next turn of
        // the event loop. A long reply that settles sends its first block just before its row
        // stops being live, which would lay that block's tail out for nothing; a new attempt that
        // starts the reply again shows a moment later.
        scheduleRebuild();
        return;
    }
    // A flush of the live reply: only what arrived is laid out.
    m_plain.showLive(text);
    if (m_plain.liveFillPending())
        startFilling(Filling::live);
}

void MessageBodyView::setFeed(LiveReplyFeed *feed)
{
    if (m_feed == feed)
        return;
    if (m_feed)
        disconnect(m_feed, nullptr, this, nullptr);
    m_feed = feed;
    if (feed)
        connect(feed, &LiveReplyFeed::textChanged, this, &MessageBodyView::onFeedText);
    Q_EMIT feedChanged();
    if (m_live)
        rebuild();
}

void MessageBodyView::onFeedText()
{
    if (!m_live || !m_complete || !m_document)
        return;
    if (m_shownLive) {
        showLiveFlush(m_feed->text());
        return;
    }
    rebuild();
}

const QString &MessageBodyView::liveText() const
{
    return m_feed ? m_feed->text() : m_text;
}

void MessageBodyView::setFitWidth(bool fit)
{
    if (m_fitWidth == fit)
        return;
    m_fitWidth = fit;
    Q_EMIT fitWidthChanged();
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

void MessageBodyView::setLayoutScale(qreal scale)
{
    if (scale > 0)
        setStyleValue(m_layoutScale, scale);
}

QFont MessageBodyView::bodyFont() const
{
    return fontOfPixelSize(NobraTheme::textFont(TextRole::bodyMedium), bodyPixelSize * m_layoutScale);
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
    const auto scaled = [this](TextRole role) {
        const QFont font = NobraTheme::textFont(role);
        return fontOfPixelSize(font, font.pixelSize() * m_layoutScale);
    };
    return {
        .scale = m_layoutScale,
        .body = bodyFont(),
        .lineHeight = m_lineHeight,
        .mono = NobraTheme::monoStyle(codePixelSize).font,
        .inlineCodeSize = codePixelSize * m_layoutScale,
        .heading1 = scaled(TextRole::titleLarge),
        .heading2 = scaled(TextRole::titleMedium),
        .heading3 = scaled(TextRole::titleSmall),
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
    stopFilling();
    m_stepped = false;
    // The document is filled anew.
    m_tableLinesCache.clear();
    QElapsedTimer rendering;
    rendering.start();
    // A live body's shown text is the plain filler's business (it never copies the reply).
    const BodyView view = m_live
        ? BodyView {}
        : bodyView({.text = m_text, .markdown = m_markdown, .live = false, .expanded = m_expanded});
    const bool shownChange = view.expandLabel != m_expandLabel || view.markdown != m_markdownShown;
    m_expandLabel = view.expandLabel;
    m_markdownShown = view.markdown;
    m_shownLive = m_live;
    m_shownLength = m_live ? 0 : view.shown.size();
    if (m_document) {
        m_plain.setBlockFormat(plainBlockFormat());
        // A text drawn whole keeps the shaping of its lines: the text view draws all of them at
        // once, and would shape them again.
        m_plain.setKeepGlyphs(!m_live && m_shownLength <= bodyInSightLength);
        if (m_live) {
            m_plain.setDocument(m_document);
            m_plain.showLive(liveText());
            if (m_plain.liveFillPending())
                startFilling(Filling::live);
        } else if (view.markdown) {
            showMarkdown(view.shown);
        } else {
            showPlain(view.shown);
        }
    }
    measureNaturalWidth(m_live ? QString() : view.shown);
    updateInSightOnly();
    if (shownChange)
        Q_EMIT shownChanged();
    updateDecorations();
    m_renderMs = double(rendering.nsecsElapsed()) / 1e6;
    Q_EMIT renderMsChanged();
}

void MessageBodyView::showMarkdown(const QString &shown)
{
    // The plain filler must not take the rendered document for its own text later.
    m_plain.setDocument(m_document);
    m_build = std::make_unique<MarkdownBuild>(*m_document, shown, style(), m_shownLength <= bodyInSightLength);
    // Its start at once, as much as a step's time allows; most replies are whole after it.
    if (m_build->step(fillStepTime)) {
        m_build.reset();
        return;
    }
    startFilling(Filling::markdown);
}

void MessageBodyView::showPlain(const QString &shown)
{
    if (shown.size() <= firstPlainPiece) {
        m_plain.showText(shown);
        return;
    }
    m_fill = shown;
    if (m_expanded) {
        // The whole of a huge message, asked for: its start at once, the rest after it.
        m_filled = pieceEnd(shown, firstPlainPiece);
        m_plain.showText(shown.left(m_filled));
        startFilling(Filling::append);
    } else {
        // The list runs upwards from its newest message: a finished reply is met at its end (it
        // settles at the bottom of the list, and scrolling up brings rows in from the top, their
        // end first). Its end at once, the rest before it, out of sight above.
        m_filled = pieceBoundary(shown, shown.size() - firstPlainPiece);
        m_plain.showText(shown.mid(m_filled));
        startFilling(Filling::prepend);
    }
}

void MessageBodyView::startFilling(Filling filling)
{
    if (m_filling != filling) {
        const bool was = this->filling();
        m_filling = filling;
        if (!was)
            Q_EMIT fillingChanged();
    }
    if (!m_stepped) {
        m_stepped = true;
        updateInSightOnly();
    }
    m_fillTimer.setInterval(filling == Filling::live ? liveFillInterval : firstFillInterval);
    if (!m_fillTimer.isActive())
        m_fillTimer.start();
}

void MessageBodyView::fillStep()
{
    if (m_filling == Filling::none || !m_document)
        return;
    QElapsedTimer spent;
    spent.start();
    const bool done = fillFor(fillStepTime);
    if (m_filling == Filling::markdown)
        updateDecorations();
    // What rendering the text from scratch costs: every step of it.
    m_renderMs += double(spent.nsecsElapsed()) / 1e6;
    if (!done) {
        m_fillTimer.start(m_filling == Filling::live ? liveFillInterval : 0);
        return;
    }
    stopFilling();
    Q_EMIT renderMsChanged();
}

bool MessageBodyView::fillFor(std::chrono::nanoseconds budget)
{
    QElapsedTimer spent;
    spent.start();
    const auto timeLeft = [&] {
        return spent.nsecsElapsed() < budget.count();
    };
    switch (m_filling) {
    case Filling::none:
        return true;
    case Filling::markdown:
        return m_build->step(budget);
    case Filling::append:
        // A text this long is drawn only where it is in sight, so a piece costs its own layout
        // however much is in already: the pieces stay small and each step stays within a frame.
        do {
            const qsizetype end = pieceEnd(m_fill, m_filled + fillPiece);
            m_plain.appendText(QStringView(m_fill).sliced(m_filled, end - m_filled));
            m_filled = end;
        } while (m_filled < m_fill.size() && timeLeft());
        return m_filled >= m_fill.size();
    case Filling::prepend:
        do {
            const qsizetype start = pieceBoundary(m_fill, m_filled - fillPiece);
            m_plain.prependText(QStringView(m_fill).sliced(start, m_filled - start));
            m_filled = start;
        } while (m_filled > 0 && timeLeft());
        return m_filled <= 0;
    case Filling::live:
        // A text that no longer continues the one shown waits for the flush that shows it anew.
        while (m_plain.fillLive(liveText(), fillPiece) && m_plain.liveFillPending() && timeLeft()) { }
        return !m_plain.liveFillPending();
    }
    return true;
}

void MessageBodyView::stopFilling()
{
    m_fillTimer.stop();
    m_build.reset();
    m_fill.clear();
    m_filled = 0;
    if (m_filling == Filling::none)
        return;
    m_filling = Filling::none;
    Q_EMIT fillingChanged();
}

void MessageBodyView::measureNaturalWidth(const QString &shown)
{
    qreal widest = 0;
    if (m_fitWidth) {
        // The widest line of what shows before the user expands it: a bubble keeps its width then,
        // and measuring never costs more than the collapsed text.
        const QFontMetricsF metrics(bodyFont());
        for (const QStringView line : QStringTokenizer(QStringView(shown).left(bodyCollapseLimit), u'\n'))
            widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
        // In drawn pixels, rounded up: laid out at the scale again, the widest line still fits.
        widest = std::ceil(widest / m_layoutScale);
    }
    if (widest == m_naturalWidth)
        return;
    m_naturalWidth = widest;
    Q_EMIT naturalWidthChanged();
}

void MessageBodyView::followLayout()
{
    // At once, not later: the width of a new row is set while the window lays it out for its next
    // frame, and that frame must draw the boxes where the text is, not where it was at no width.
    if (m_markdownShown && !m_decorating)
        updateDecorations();
}

void MessageBodyView::updateDecorations()
{
    // Measuring lays out what is left of the document, which may tell of its size again.
    const QScopedValueRollback decorating(m_decorating, true);
    QList<Decoration> boxes;
    QList<QRectF> lines;
    if (m_document && m_markdownShown) {
        for (const Decoration &decoration : decorationsOf(*m_document, &m_tableLinesCache)) {
            if (decoration.kind == DecorationKind::tableLine)
                lines.append(decoration.rect);
            else
                boxes.append(decoration);
        }
    }
    // Apart: the boxes are items made anew for each change of their list, the lines nodes of one
    // item that keeps those that stay.
    if (lines != m_tableLines) {
        m_tableLines = lines;
        Q_EMIT tableLinesChanged();
    }
    if (boxes != m_decorations) {
        m_decorations = boxes;
        Q_EMIT decorationsChanged();
    }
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

QString MessageBodyView::linkCopiedText(const QString &address)
{
    if (address.isEmpty())
        return {};
    return QStringLiteral("Link copied: ") + address;
}

} // namespace varnel
