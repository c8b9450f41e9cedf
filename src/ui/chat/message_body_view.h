#pragma once
// The C++ side of one message body: fills the text document of the body's text view with the
// shown text (plain, live or markdown), says whether the "Show the full message" button shows,
// and where the code blocks, quotes and rules lie so the view can draw them behind the text.

#include "ui/chat/live_reply_feed.h"
#include "ui/chat/markdown_document.h"
#include "ui/chat/markdown_style.h"
#include "ui/chat/plain_body_document.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

class QTextDocument;

namespace varnel {

class MessageBodyView
    : public QObject
    , public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *textDocument READ textDocument WRITE setTextDocument NOTIFY textDocumentChanged)
    // The text view that shows the document. A long text (and the live reply) is drawn only where
    // it is in sight: the view builds the drawing of the lines in its viewport, not of all of them.
    Q_PROPERTY(QQuickItem *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY liveChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    // Where a live body reads its text (text is then not used): the live reply's feed.
    Q_PROPERTY(varnel::LiveReplyFeed *feed READ feed WRITE setFeed NOTIFY feedChanged)
    // Measure the widest line of the text (a user's bubble fits its text); off, naturalWidth is 0.
    Q_PROPERTY(bool fitWidth READ fitWidth WRITE setFitWidth NOTIFY fitWidthChanged)
    Q_PROPERTY(qreal naturalWidth READ naturalWidth NOTIFY naturalWidthChanged)
    // How long the last rendering of the text took, in milliseconds (the parse, the document and
    // its layout): what showing it again from scratch would cost.
    Q_PROPERTY(double renderMs READ renderMs NOTIFY renderMsChanged)
    // The document does not hold all of the shown text yet: the rest goes in over the next frames.
    // A text whose rendering would take longer than a frame goes in so: what shows first (the
    // start of a markdown reply, the end of a long plain one, the end of a live reply's tail),
    // then the rest by steps of a few milliseconds each.
    Q_PROPERTY(bool filling READ filling NOTIFY fillingChanged)
    // The document is laid out at this many times the size it is drawn at (the view draws it at
    // the inverse scale): Qt's font engine takes whole pixel sizes only, and the body's 14.5 and
    // code's 12.5 are whole at twice the size. Lengths given out (naturalWidth) are drawn ones;
    // the decorations are in the document's own coordinates.
    Q_PROPERTY(qreal layoutScale READ layoutScale WRITE setLayoutScale NOTIFY styleChanged)
    // The body style's font at the layout's scale: the font of the text view that shows the document.
    // The headings and code take the theme's title and monospace styles.
    Q_PROPERTY(QFont bodyFont READ bodyFont NOTIFY styleChanged)
    Q_PROPERTY(qreal lineHeight MEMBER m_lineHeight WRITE setLineHeight NOTIFY styleChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor WRITE setTextColor NOTIFY styleChanged)
    Q_PROPERTY(QColor mutedColor MEMBER m_mutedColor WRITE setMutedColor NOTIFY styleChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accentColor WRITE setAccentColor NOTIFY styleChanged)
    Q_PROPERTY(QColor surfaceRaisedColor MEMBER m_surfaceRaisedColor WRITE setSurfaceRaisedColor NOTIFY styleChanged)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor WRITE setBorderColor NOTIFY styleChanged)
    // Empty when the whole text is shown.
    Q_PROPERTY(QString expandLabel READ expandLabel NOTIFY shownChanged)
    Q_PROPERTY(bool markdownShown READ markdownShown NOTIFY shownChanged)
    // Each entry: kind ("code", "quote" or "rule"), x, y, width, height in document coordinates.
    Q_PROPERTY(QVariantList decorations READ decorations NOTIFY decorationsChanged)
public:
    explicit MessageBodyView(QObject *parent = nullptr);
    ~MessageBodyView() override;

    [[nodiscard]] QQuickTextDocument *textDocument() const { return m_textDocument; }
    void setTextDocument(QQuickTextDocument *document);
    [[nodiscard]] QQuickItem *editor() const { return m_editor; }
    void setEditor(QQuickItem *editor);
    // Fills this document instead of a view's (tests and benchmarks, without a window).
    void setDocument(QTextDocument *document);

    [[nodiscard]] const QString &text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] bool markdown() const { return m_markdown; }
    void setMarkdown(bool markdown);
    [[nodiscard]] bool live() const { return m_live; }
    void setLive(bool live);
    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    [[nodiscard]] LiveReplyFeed *feed() const { return m_feed; }
    void setFeed(LiveReplyFeed *feed);
    [[nodiscard]] bool fitWidth() const { return m_fitWidth; }
    void setFitWidth(bool fit);
    [[nodiscard]] qreal naturalWidth() const { return m_naturalWidth; }
    [[nodiscard]] bool filling() const { return m_filling != Filling::none; }
    [[nodiscard]] double renderMs() const { return m_renderMs; }

    [[nodiscard]] qreal layoutScale() const { return m_layoutScale; }
    void setLayoutScale(qreal scale);
    [[nodiscard]] QFont bodyFont() const;
    void setLineHeight(qreal height);
    void setTextColor(const QColor &color);
    void setMutedColor(const QColor &color);
    void setAccentColor(const QColor &color);
    void setSurfaceRaisedColor(const QColor &color);
    void setBorderColor(const QColor &color);

    [[nodiscard]] QString expandLabel() const { return m_expandLabel.value_or(QString()); }
    [[nodiscard]] bool markdownShown() const { return m_markdownShown; }
    [[nodiscard]] QVariantList decorations() const;
    // The lines of the tables shown, in the document's coordinates (drawn by a TableLines item).
    [[nodiscard]] const QList<QRectF> &tableLines() const { return m_tableLines; }
    // Where the text view must start drawing for a sight whose top is `top` (the document's
    // coordinates): see BodyPage. The top itself while the text view draws all of its text.
    [[nodiscard]] qreal drawnFrom(qreal top) const;

    // The toast after a tap on a link; empty for a link without a target, which does nothing.
    Q_INVOKABLE [[nodiscard]] static QString linkCopiedText(const QString &address);

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void textDocumentChanged();
    void editorChanged();
    void textChanged();
    void markdownChanged();
    void liveChanged();
    void expandedChanged();
    void styleChanged();
    void shownChanged();
    void decorationsChanged();
    void tableLinesChanged();
    void feedChanged();
    void fitWidthChanged();
    void naturalWidthChanged();
    void fillingChanged();
    void renderMsChanged();

private:
    void attach(QTextDocument *document);
    // Draws only the lines in sight when the shown text is long or live.
    void updateInSightOnly();
    void onFeedText();
    void showLiveFlush(const QString &text);
    // The text a live body shows: the feed's, or the text given when there is no feed.
    [[nodiscard]] const QString &liveText() const;
    void showPlain(const QString &shown);
    void showMarkdown(const QString &shown);
    enum class Filling;
    void startFilling(Filling filling);
    void fillStep();
    // One step of the fill; true when all of the text is in.
    [[nodiscard]] bool fillFor(std::chrono::nanoseconds budget);
    void stopFilling();
    void measureNaturalWidth(const QString &shown);
    void rebuild();
    void scheduleRebuild();
    // The document was laid out anew (its width changed): the decorations follow.
    void followLayout();
    void updateDecorations();
    [[nodiscard]] MarkdownStyle style() const;
    [[nodiscard]] QTextBlockFormat plainBlockFormat() const;
    template<typename T>
    void setStyleValue(T &member, const T &value);

    QPointer<QQuickTextDocument> m_textDocument;
    QPointer<QQuickItem> m_editor;
    bool m_inSightOnly = false;
    // The length of what the document shows (or will, once filled), for the drawing in sight.
    qsizetype m_shownLength = 0;
    QPointer<LiveReplyFeed> m_feed;
    QPointer<QTextDocument> m_document;
    PlainBodyDocument m_plain;
    QString m_text;
    bool m_markdown = false;
    bool m_live = false;
    bool m_expanded = false;
    bool m_fitWidth = false;
    qreal m_naturalWidth = 0;
    double m_renderMs = 0;
    qreal m_layoutScale = 1;
    qreal m_lineHeight = 1.6;
    QColor m_textColor;
    QColor m_mutedColor;
    QColor m_accentColor;
    QColor m_surfaceRaisedColor;
    QColor m_borderColor;

    std::optional<QString> m_expandLabel;
    bool m_markdownShown = false;
    QList<Decoration> m_decorations;
    QList<QRectF> m_tableLines;
    TableLinesCache m_tableLinesCache;
    bool m_complete = true;
    bool m_rebuildPending = false;
    bool m_decorating = false;
    // What the document shows was laid out for this (live shows grow by appends instead).
    bool m_shownLive = false;
    // What is still going in: the blocks of a markdown reply after its start, the start of a long
    // plain text before its end, the end of an expanded text after its start, the start of a live
    // reply's tail before its end.
    enum class Filling { none, markdown, prepend, append, live };
    Filling m_filling = Filling::none;
    std::unique_ptr<MarkdownBuild> m_build;
    // The plain text going in, and where the part of it already in begins (prepend) or ends
    // (append).
    QString m_fill;
    qsizetype m_filled = 0;
    // The text went in by steps: it is drawn where it is in sight, as a long one is, so that each
    // step draws what is in sight and not all that is in so far.
    bool m_stepped = false;
    QTimer m_fillTimer;
};

} // namespace varnel
