#pragma once
// Markdown (GitHub's dialect) into a text document, for a finished agent reply. Raw HTML stays
// visible as text, images become "[image: alt]", links are only marked: nothing is ever loaded.

#include "ui/chat/markdown_style.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <chrono>
#include <memory>

class QAbstractTextDocumentLayout;
class QTextDocument;
class QTextTable;

namespace varnel {

// Parts of the document that the text layout cannot paint itself, or that the view paints better
// itself; the view draws them behind the text. A table line is one of the lines between a table's
// cells or round it.
enum class DecorationKind { codeBlock = 1, quote = 2, rule = 3, tableLine = 4 };

struct Decoration {
    DecorationKind kind;
    QRectF rect;

    bool operator==(const Decoration &) const = default;
};

// Replaces the document's content with the rendered text.
void renderMarkdown(QTextDocument &document, const QString &text, const MarkdownStyle &style);

// The rendering of a text into a document over several turns of the event loop: the text is parsed
// at once, and its blocks go into the document at the end, a few at a time, each few in one edit
// block, so that a step costs about the time it is given whatever the length of the text. A step
// ends only where every block begun is whole (never inside a table, a code block or a quote). The
// document holds exactly what renderMarkdown gives once the last step is done.
class MarkdownBuild
{
public:
    // Parses the text and empties the document. With keepGlyphs the lines keep their shaping once
    // laid out (for a view that draws all of them: it would shape them again).
    MarkdownBuild(QTextDocument &document, const QString &text, const MarkdownStyle &style, bool keepGlyphs = false);
    ~MarkdownBuild();
    MarkdownBuild(const MarkdownBuild &) = delete;
    MarkdownBuild &operator=(const MarkdownBuild &) = delete;

    // Renders the next blocks until the time is spent, at least one; true once all of it is in.
    bool step(std::chrono::nanoseconds budget);
    // Renders all that is left in one edit block.
    void renderAll();
    [[nodiscard]] bool done() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The lines of the tables of a document measured so far. Measuring a table's lines asks the layout
// for every cell, each a search of the document; a table laid out once stays where it is while the
// document only grows at its end at the same width, so its lines are measured once then. Whoever
// changes the document otherwise empties the cache.
class TableLinesCache
{
public:
    void clear();
    // The width the lines were measured at; another empties the cache.
    void measureAt(qreal width);
    // The lines of the table, measured now unless they were for the same table at the same place.
    [[nodiscard]] const QList<Decoration> &linesOf(QTextTable *table, QAbstractTextDocumentLayout *layout);

private:
    struct Table {
        int position = 0;
        QList<Decoration> lines;
    };
    qreal m_width = -1;
    QHash<const QTextTable *, Table> m_tables;
};

// Where the code blocks, quotes, rules and table lines of a rendered document lie, in document
// coordinates. Lays the document out if it has not been yet.
[[nodiscard]] QList<Decoration> decorationsOf(QTextDocument &document, TableLinesCache *cache = nullptr);
// Where a text view that draws only what is in sight must start, for a sight whose top is `top`:
// above a frame (a table, a code box, a quote) that the sight's top cuts through, at the block
// before it; otherwise `top` itself.
[[nodiscard]] qreal drawnFrom(QTextDocument &document, qreal top);

} // namespace varnel
