#include "ui/chat/markdown_document.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QtMath>

#include <md4c.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace varnel {

namespace {

// Marks the frames and blocks that the view decorates.
constexpr int decorationProperty = QTextFormat::UserProperty + 1;

constexpr qreal blockSpacing = 8;
constexpr qreal tightItemSpacing = 2;
constexpr qreal listIndentWidth = 22;
constexpr qreal quoteTextIndent = 14;
constexpr qreal codePadding = 12;
constexpr qreal tableCellPadding = 6;
constexpr qreal codeLineHeight = 1.45;
constexpr qreal headingLineHeight = 1.3;

QString entityText(const QString &entity)
{
    // md4c hands entities over verbatim ("&amp;", "&#38;", "&#x26;") and knows no names itself;
    // the common ones and every numeric form are decoded, anything else stays as written.
    static const QHash<QString, QString> named {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QString(QChar(0x00A0))},
        {QStringLiteral("copy"), QString(QChar(0x00A9))},
        {QStringLiteral("reg"), QString(QChar(0x00AE))},
        {QStringLiteral("trade"), QString(QChar(0x2122))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))},
        {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("larr"), QString(QChar(0x2190))},
        {QStringLiteral("rarr"), QString(QChar(0x2192))},
        {QStringLiteral("times"), QString(QChar(0x00D7))},
        {QStringLiteral("middot"), QString(QChar(0x00B7))},
        {QStringLiteral("deg"), QString(QChar(0x00B0))},
    };
    if (entity.size() < 3 || !entity.startsWith(u'&') || !entity.endsWith(u';'))
        return entity;
    const QString body = entity.mid(1, entity.size() - 2);
    if (body.startsWith(u'#')) {
        bool ok = false;
        const bool hex = body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X');
        const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Zero, surrogates and values past Unicode read as the replacement character, as in HTML.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return QString(QChar(QChar::ReplacementCharacter));
        const char32_t point = code;
        return QString::fromUcs4(&point, 1);
    }
    return named.value(body, entity);
}

QString attributeText(const MD_ATTRIBUTE &attribute)
{
    QString out;
    if (!attribute.text || attribute.size == 0)
        return out;
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET begin = attribute.substr_offsets[i];
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        const QString piece = QString::fromUtf8(attribute.text + begin, qsizetype(end - begin));
        switch (attribute.substr_types[i]) {
        case MD_TEXT_ENTITY:
            out += entityText(piece);
            break;
        case MD_TEXT_NULLCHAR:
            out += QChar(QChar::ReplacementCharacter);
            break;
        default:
            out += piece;
        }
    }
    return out;
}

// One event of md4c's parse, kept so that the document can be built from it later, a few blocks
// at a time. The details the renderer reads are copied; a link's address and a text are decoded.
struct MarkdownEvent {
    enum class Kind : quint8 { enterBlock, leaveBlock, enterSpan, leaveSpan, text };
    union Detail {
        MD_BLOCK_UL_DETAIL ul;
        MD_BLOCK_OL_DETAIL ol;
        MD_BLOCK_LI_DETAIL li;
        MD_BLOCK_H_DETAIL h;
        MD_BLOCK_TABLE_DETAIL table;
        MD_BLOCK_TD_DETAIL td;
    };
    Kind kind = Kind::text;
    int type = 0;
    Detail detail {};
    QString text;
};

MarkdownEvent::Detail detailOf(MD_BLOCKTYPE type, const void *detail)
{
    MarkdownEvent::Detail copy {};
    if (!detail)
        return copy;
    switch (type) {
    case MD_BLOCK_UL:
        copy.ul = *static_cast<const MD_BLOCK_UL_DETAIL *>(detail);
        break;
    case MD_BLOCK_OL:
        copy.ol = *static_cast<const MD_BLOCK_OL_DETAIL *>(detail);
        break;
    case MD_BLOCK_LI:
        copy.li = *static_cast<const MD_BLOCK_LI_DETAIL *>(detail);
        break;
    case MD_BLOCK_H:
        copy.h = *static_cast<const MD_BLOCK_H_DETAIL *>(detail);
        break;
    case MD_BLOCK_TABLE:
        copy.table = *static_cast<const MD_BLOCK_TABLE_DETAIL *>(detail);
        break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD:
        copy.td = *static_cast<const MD_BLOCK_TD_DETAIL *>(detail);
        break;
    default:
        break;
    }
    return copy;
}

// The whole parse of a text, in order.
std::vector<MarkdownEvent> parsed(const QString &text)
{
    std::vector<MarkdownEvent> events;
    MD_PARSER parser {};
    parser.abi_version = 0;
    // GitHub's dialect. Raw HTML stays recognised so that it is shown verbatim, as written.
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = [](MD_BLOCKTYPE type, void *detail, void *out) {
        static_cast<std::vector<MarkdownEvent> *>(out)->push_back(
            {.kind = MarkdownEvent::Kind::enterBlock, .type = type, .detail = detailOf(type, detail), .text = {}});
        return 0;
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void *, void *out) {
        static_cast<std::vector<MarkdownEvent> *>(out)->push_back(
            {.kind = MarkdownEvent::Kind::leaveBlock, .type = type, .detail = {}, .text = {}});
        return 0;
    };
    parser.enter_span = [](MD_SPANTYPE type, void *detail, void *out) {
        QString href;
        if (type == MD_SPAN_A)
            href = attributeText(static_cast<MD_SPAN_A_DETAIL *>(detail)->href);
        static_cast<std::vector<MarkdownEvent> *>(out)->push_back(
            {.kind = MarkdownEvent::Kind::enterSpan, .type = type, .detail = {}, .text = href});
        return 0;
    };
    parser.leave_span = [](MD_SPANTYPE type, void *, void *out) {
        static_cast<std::vector<MarkdownEvent> *>(out)->push_back(
            {.kind = MarkdownEvent::Kind::leaveSpan, .type = type, .detail = {}, .text = {}});
        return 0;
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR *data, MD_SIZE size, void *out) {
        static_cast<std::vector<MarkdownEvent> *>(out)->push_back({.kind = MarkdownEvent::Kind::text,
            .type = type,
            .detail = {},
            .text = QString::fromUtf8(data, qsizetype(size))});
        return 0;
    };
    const QByteArray utf8 = text.toUtf8();
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, &events);
    return events;
}

class Renderer
{
public:
    Renderer(QTextDocument &document, const MarkdownStyle &style)
        : m_document(document)
        , m_style(style)
        , m_cursor(&document)
    {
        QTextCharFormat base;
        base.setFont(style.body, QTextCharFormat::FontPropertiesAll);
        base.setForeground(style.text);
        m_formats.push_back(base);
        m_frames.push_back({});
    }

    // One event of the parse, in the order the parser gave them.
    void replay(const MarkdownEvent &event)
    {
        switch (event.kind) {
        case MarkdownEvent::Kind::enterBlock:
            enterBlock(MD_BLOCKTYPE(event.type), const_cast<MarkdownEvent::Detail *>(&event.detail));
            break;
        case MarkdownEvent::Kind::leaveBlock:
            leaveBlock(MD_BLOCKTYPE(event.type));
            break;
        case MarkdownEvent::Kind::enterSpan:
            enterSpan(MD_SPANTYPE(event.type), event.text);
            break;
        case MarkdownEvent::Kind::leaveSpan:
            leaveSpan(MD_SPANTYPE(event.type));
            break;
        case MarkdownEvent::Kind::text:
            addText(MD_TEXTTYPE(event.type), event.text);
            break;
        }
    }

    // A step may end here: every block begun is whole, and what comes next continues the
    // document at its end (no table's cells or frame's blocks half filled).
    [[nodiscard]] bool atBreak() const { return m_tables.empty() && m_frames.size() == 1 && !m_inCode; }

    void finish()
    {
        // No space under the last block: the row below brings its own.
        QTextBlock last = m_document.lastBlock();
        QTextCursor cursor(last);
        QTextBlockFormat format = cursor.blockFormat();
        format.setBottomMargin(0);
        if (last.length() <= 1 && last.previous().isValid()) {
            // The empty block the text layout keeps after a final frame or table.
            format.setLineHeight(0, QTextBlockFormat::FixedHeight);
            QTextCharFormat tiny;
            tiny.setFont(fontOfPixelSize(m_style.body, px(1)));
            cursor.setBlockCharFormat(tiny);
        }
        cursor.setBlockFormat(format);
    }

    // Where the next text goes.
    [[nodiscard]] int position() const { return m_cursor.position(); }

private:
    struct ListState {
        QTextList *list = nullptr;
        bool ordered = false;
        // Numbers are written into the text when the list does not start at 1 (the text layout
        // always counts from 1).
        bool numbered = false;
        unsigned next = 1;
        bool tight = true;
    };
    // Lists are kept per frame: a block's list indent counts from its own frame's edge.
    struct FrameState {
        qreal baseIndent = 0;
        bool quote = false;
        std::vector<ListState> lists;
    };
    struct TableState {
        QTextTable *table = nullptr;
        int row = 0;
        int column = 0;
        bool head = false;
    };

    [[nodiscard]] FrameState &frame() { return m_frames.back(); }
    [[nodiscard]] int listDepth() { return int(frame().lists.size()); }
    // md4c nests table blocks properly, so a table part always has its table.
    [[nodiscard]] TableState &table() { return m_tables.back(); }

    // A length of the drawn document at the scale of the layout.
    [[nodiscard]] qreal px(qreal drawn) const { return drawn * m_style.scale; }

    [[nodiscard]] QTextBlockFormat bodyBlockFormat(qreal lineHeight, qreal bottom)
    {
        QTextBlockFormat format;
        format.setLineHeight(lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        format.setLeftMargin(frame().baseIndent);
        format.setIndent(listDepth());
        format.setBottomMargin(px(bottom));
        return format;
    }

    [[nodiscard]] qreal paragraphSpacing()
    {
        if (!frame().lists.empty() && frame().lists.back().tight)
            return tightItemSpacing;
        return blockSpacing;
    }

    // A new block, or the current one when nothing has been written into it yet.
    void startBlock(const QTextBlockFormat &format)
    {
        // A list item's own block is never taken over: formatted anew it would leave its list,
        // and the text layout deletes a list left without blocks while the renderer still holds it.
        if (m_blockFresh && !m_cursor.block().textList()) {
            m_cursor.setBlockFormat(format);
            m_cursor.setBlockCharFormat(m_formats.back());
        } else {
            m_cursor.insertBlock(format, m_formats.back());
        }
        m_blockFresh = false;
    }

    void enterFrame(QTextFrameFormat format, DecorationKind kind, bool quote)
    {
        format.setProperty(decorationProperty, int(kind));
        format.setLeftMargin(frame().baseIndent + listDepth() * px(listIndentWidth));
        format.setTopMargin(m_anyBlock ? px(4) : 0);
        format.setBottomMargin(px(blockSpacing));
        m_cursor.insertFrame(format);
        m_blockFresh = true;
        m_anyBlock = true;
        m_frames.push_back({.baseIndent = quote ? px(quoteTextIndent) : 0, .quote = quote, .lists = {}});
    }

    void leaveFrame()
    {
        m_frames.pop_back();
        QTextFrame *current = m_cursor.currentFrame();
        m_cursor = current->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_blockFresh = true;
    }

    void enterBlock(MD_BLOCKTYPE type, void *detail)
    {
        switch (type) {
        case MD_BLOCK_DOC:
            break;
        case MD_BLOCK_QUOTE: {
            QTextCharFormat quoted = m_formats.back();
            quoted.setForeground(m_style.muted);
            m_formats.push_back(quoted);
            enterFrame(QTextFrameFormat(), DecorationKind::quote, true);
            break;
        }
        case MD_BLOCK_UL:
        case MD_BLOCK_OL: {
            ListState list;
            list.ordered = type == MD_BLOCK_OL;
            if (list.ordered) {
                const auto *ol = static_cast<MD_BLOCK_OL_DETAIL *>(detail);
                list.next = ol->start;
                list.numbered = ol->start != 1;
                list.tight = ol->is_tight != 0;
            } else {
                list.tight = static_cast<MD_BLOCK_UL_DETAIL *>(detail)->is_tight != 0;
            }
            frame().lists.push_back(list);
            break;
        }
        case MD_BLOCK_LI:
            enterItem(*static_cast<MD_BLOCK_LI_DETAIL *>(detail));
            break;
        case MD_BLOCK_HR: {
            QTextBlockFormat format = bodyBlockFormat(1.0, blockSpacing);
            format.setProperty(decorationProperty, int(DecorationKind::rule));
            QTextCharFormat small = m_formats.back();
            small.setFont(fontOfPixelSize(m_style.body, px(8)));
            m_formats.push_back(small);
            startBlock(format);
            m_formats.pop_back();
            m_anyBlock = true;
            break;
        }
        case MD_BLOCK_H: {
            const unsigned level = static_cast<MD_BLOCK_H_DETAIL *>(detail)->level;
            QTextCharFormat heading = m_formats.back();
            const QFont &font = level == 1 ? m_style.heading1 : level == 2 ? m_style.heading2 : m_style.heading3;
            heading.setFont(font, QTextCharFormat::FontPropertiesAll);
            heading.setFontWeight(600);
            m_formats.push_back(heading);
            QTextBlockFormat format = bodyBlockFormat(headingLineHeight, 6);
            if (m_anyBlock)
                format.setTopMargin(px(8));
            startParagraph(format);
            break;
        }
        case MD_BLOCK_CODE: {
            QTextFrameFormat format;
            format.setPadding(px(codePadding));
            enterFrame(format, DecorationKind::codeBlock, false);
            m_code.clear();
            m_inCode = true;
            break;
        }
        case MD_BLOCK_HTML:
        case MD_BLOCK_P:
            startParagraph(bodyBlockFormat(m_style.lineHeight, paragraphSpacing()));
            break;
        case MD_BLOCK_TABLE:
            enterTable(*static_cast<MD_BLOCK_TABLE_DETAIL *>(detail));
            break;
        case MD_BLOCK_THEAD:
            table().head = true;
            break;
        case MD_BLOCK_TBODY:
            table().head = false;
            break;
        case MD_BLOCK_TR:
            table().column = 0;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            enterCell(static_cast<MD_BLOCK_TD_DETAIL *>(detail)->align);
            break;
        }
    }

    void leaveBlock(MD_BLOCKTYPE type)
    {
        // A span ends inside its block; one the parser left open goes with the block.
        for (; m_openSpans > 0; --m_openSpans)
            m_formats.pop_back();
        m_imageDepth = 0;
        switch (type) {
        case MD_BLOCK_DOC:
            break;
        case MD_BLOCK_QUOTE:
            leaveFrame();
            m_formats.pop_back();
            break;
        case MD_BLOCK_UL:
        case MD_BLOCK_OL:
            frame().lists.pop_back();
            break;
        case MD_BLOCK_LI:
            // An item that got no text still owns its block: the next block must not take it over,
            // or the list would lose its only block and the text layout would delete the list.
            if (m_itemHead)
                m_blockFresh = false;
            m_itemHead = false;
            break;
        case MD_BLOCK_HR:
            break;
        case MD_BLOCK_H:
            m_formats.pop_back();
            break;
        case MD_BLOCK_CODE: {
            m_inCode = false;
            if (m_code.endsWith(u'\n'))
                m_code.chop(1);
            QTextBlockFormat format;
            format.setLineHeight(codeLineHeight * 100, QTextBlockFormat::ProportionalHeight);
            QTextCharFormat code = m_formats.back();
            code.setFont(fontOfPixelSize(m_style.mono, m_style.inlineCodeSize), QTextCharFormat::FontPropertiesAll);
            code.setForeground(m_style.text);
            m_cursor.setBlockFormat(format);
            m_cursor.setBlockCharFormat(code);
            m_cursor.insertText(m_code, code);
            m_code.clear();
            leaveFrame();
            break;
        }
        case MD_BLOCK_HTML:
            // The block's own last line break would show as an empty line.
            if (m_document.characterAt(m_cursor.position() - 1) == QChar::LineSeparator)
                m_cursor.deletePreviousChar();
            break;
        case MD_BLOCK_P:
            break;
        case MD_BLOCK_TABLE:
            m_cursor = table().table->lastCursorPosition();
            m_cursor.movePosition(QTextCursor::NextBlock);
            m_blockFresh = true;
            m_tables.pop_back();
            break;
        case MD_BLOCK_THEAD:
        case MD_BLOCK_TBODY:
            break;
        case MD_BLOCK_TR:
            ++table().row;
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            ++table().column;
            m_formats.pop_back();
            break;
        }
    }

    // A paragraph-like block; the first one of a list item goes into the item's own block.
    void startParagraph(const QTextBlockFormat &format)
    {
        if (m_itemHead && m_blockFresh) {
            QTextBlockFormat merged = m_cursor.blockFormat();
            merged.setBottomMargin(format.bottomMargin());
            m_cursor.setBlockFormat(merged);
            m_cursor.setBlockCharFormat(m_formats.back());
            m_blockFresh = false;
            m_itemHead = false;
            return;
        }
        m_itemHead = false;
        startBlock(format);
        m_anyBlock = true;
    }

    void enterItem(const MD_BLOCK_LI_DETAIL &detail)
    {
        if (frame().lists.empty())
            return;
        ListState &list = frame().lists.back();
        // The item's block is indented by the list it belongs to, not by the list plus itself.
        // An item that opens with a list: the outer item keeps its own, empty block.
        if (m_itemHead)
            m_blockFresh = false;
        QTextBlockFormat format = bodyBlockFormat(m_style.lineHeight, paragraphSpacing());
        format.setIndent(0);
        if (detail.is_task) {
            const bool done = detail.task_mark == 'x' || detail.task_mark == 'X';
            format.setMarker(done ? QTextBlockFormat::MarkerType::Checked : QTextBlockFormat::MarkerType::Unchecked);
        }
        startBlock(format);
        m_anyBlock = true;
        if (!list.list) {
            QTextListFormat listFormat;
            listFormat.setIndent(listDepth());
            if (list.numbered)
                listFormat.setStyle(QTextListFormat::ListStyleUndefined);
            else
                listFormat.setStyle(list.ordered ? QTextListFormat::ListDecimal
                        : listDepth() % 2        ? QTextListFormat::ListDisc
                                                 : QTextListFormat::ListCircle);
            list.list = m_cursor.createList(listFormat);
        } else {
            list.list->add(m_cursor.block());
        }
        if (list.numbered)
            m_cursor.insertText(QString::number(list.next) + QStringLiteral(". "), m_formats.back());
        ++list.next;
        // Text of a tight item arrives without a paragraph: it goes straight into this block.
        m_blockFresh = !list.numbered;
        m_itemHead = true;
    }

    void enterTable(const MD_BLOCK_TABLE_DETAIL &detail)
    {
        QTextTableFormat format;
        format.setBorder(px(1));
        format.setBorderBrush(m_style.border);
        // One-pixel lines between the cells and round the table: every cell has its own border,
        // and a spacing of minus one border lays each border over its neighbour's. (The text view
        // draws collapsed borders twice, side by side.) The layout keeps the room of the borders,
        // and the body's view draws the lines (appendTableLines): the text view would make four
        // rectangles for every cell of every table anew at each change of the document, however
        // far from sight, which made a frame of a reply with many tables cost tens of
        // milliseconds while it went in.
        format.setBorderStyle(QTextFrameFormat::BorderStyle_None);
        format.setBorderCollapse(false);
        format.setCellSpacing(-px(1));
        format.setCellPadding(px(tableCellPadding));
        format.setLeftMargin(frame().baseIndent + listDepth() * px(listIndentWidth));
        format.setTopMargin(m_anyBlock ? px(4) : 0);
        format.setBottomMargin(px(blockSpacing));
        const int rows = std::max(1, int(detail.head_row_count + detail.body_row_count));
        const int columns = std::max(1, int(detail.col_count));
        QTextTable *table = m_cursor.insertTable(rows, columns, format);
        m_anyBlock = true;
        m_tables.push_back({.table = table, .row = 0, .column = 0, .head = false});
    }

    // A cell's text sits in the middle of its row. The spaced line puts all its extra height
    // under the text, so half of that moves above it; a cell of fewer lines than the tallest of
    // its row is centred in the row.
    [[nodiscard]] QTextTableCellFormat tableCellFormat(const QFont &font) const
    {
        const qreal spare = qCeil(QFontMetricsF(font).lineSpacing()) * (m_style.lineHeight - 1) / 2;
        QTextTableCellFormat format;
        format.setTopPadding(px(tableCellPadding) + spare);
        format.setBottomPadding(std::max<qreal>(0, px(tableCellPadding) - spare));
        format.setLeftPadding(px(tableCellPadding));
        format.setRightPadding(px(tableCellPadding));
        format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        return format;
    }

    void enterCell(MD_ALIGN align)
    {
        TableState &state = table();
        QTextCharFormat cell = m_formats.back();
        if (state.head)
            cell.setFontWeight(600);
        m_formats.push_back(cell);
        QTextTable *table = state.table;
        if (state.row >= table->rows())
            table->appendRows(state.row - table->rows() + 1);
        // A row with more cells than the head has: the extra ones go into the last column.
        const int column = std::min(state.column, table->columns() - 1);
        m_cursor = table->cellAt(state.row, column).lastCursorPosition();
        QTextBlockFormat format;
        format.setLineHeight(m_style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        format.setAlignment(align == MD_ALIGN_CENTER ? Qt::AlignHCenter
                : align == MD_ALIGN_RIGHT            ? Qt::AlignRight
                                                     : Qt::AlignLeft);
        if (state.column > column) {
            m_cursor.insertText(QStringLiteral(" "), cell);
        } else {
            m_cursor.setBlockFormat(format);
            // The cell's own mark is the block's first character: it carries the cell's padding
            // and alignment, and the font of the block, which an empty cell's line takes its
            // height from. Nothing more: the text layout copies the mark's format at each look at
            // the cell, many times a cell as it lays a table out, and the whole text format made
            // that copying a fifth of the cost of a reply with a table.
            QTextCharFormat mark = tableCellFormat(cell.font());
            for (const int font : {QTextFormat::FontFamilies, QTextFormat::FontPointSize, QTextFormat::FontPixelSize,
                     QTextFormat::FontWeight}) {
                if (cell.hasProperty(font))
                    mark.setProperty(font, cell.property(font));
            }
            table->cellAt(state.row, column).setFormat(mark);
        }
        m_blockFresh = false;
    }

    void enterSpan(MD_SPANTYPE type, const QString &href)
    {
        QTextCharFormat format = m_formats.back();
        switch (type) {
        case MD_SPAN_EM:
            format.setFontItalic(true);
            break;
        case MD_SPAN_STRONG:
            format.setFontWeight(QFont::Bold);
            break;
        case MD_SPAN_A: {
            format.setAnchor(true);
            format.setAnchorHref(href);
            format.setForeground(m_style.accent);
            format.setFontUnderline(true);
            format.setUnderlineColor(m_style.accent);
            break;
        }
        case MD_SPAN_IMG:
            // Never fetched: the alt text stands in for the picture.
            if (m_imageDepth++ == 0)
                m_alt.clear();
            break;
        case MD_SPAN_CODE:
            format.setFont(fontOfPixelSize(m_style.mono, m_style.inlineCodeSize), QTextCharFormat::FontPropertiesAll);
            format.setFontWeight(m_formats.back().fontWeight());
            format.setForeground(m_style.text);
            format.setBackground(m_style.surfaceRaised);
            break;
        case MD_SPAN_DEL:
            format.setFontStrikeOut(true);
            break;
        default:
            break;
        }
        m_formats.push_back(format);
        ++m_openSpans;
    }

    void leaveSpan(MD_SPANTYPE type)
    {
        // The parser may end an image inside a link inside an image more often than it began it.
        // Only a span's own format goes: the formats of the blocks around it must stay, or a block
        // would later take away the document's own and the text after would be written in none.
        if (m_openSpans == 0)
            return;
        --m_openSpans;
        m_formats.pop_back();
        if (type == MD_SPAN_IMG && m_imageDepth > 0 && --m_imageDepth == 0) {
            QTextCharFormat format = m_formats.back();
            format.setForeground(m_style.muted);
            const QString alt = m_alt.trimmed();
            insert(alt.isEmpty() ? QStringLiteral("[image]") : QStringLiteral("[image: %1]").arg(alt), format);
        }
    }

    void addText(MD_TEXTTYPE type, QString text)
    {
        switch (type) {
        case MD_TEXT_NULLCHAR:
            text = QString(QChar(QChar::ReplacementCharacter));
            break;
        case MD_TEXT_BR:
            text = QString(QChar(QChar::LineSeparator));
            break;
        case MD_TEXT_SOFTBR:
            text = QStringLiteral(" ");
            break;
        case MD_TEXT_ENTITY:
            text = entityText(text);
            break;
        case MD_TEXT_HTML:
            // Raw HTML is shown as the agent wrote it; its line breaks stay inside the block.
            text.replace(u'\n', QChar(QChar::LineSeparator));
            break;
        default:
            break;
        }
        if (m_imageDepth > 0) {
            m_alt += text;
            return;
        }
        if (m_inCode) {
            m_code += text;
            return;
        }
        insert(text, m_formats.back());
    }

    void insert(QString text, const QTextCharFormat &format)
    {
        if (m_blockFresh && m_cursor.block().length() <= 1 && !m_itemHead) {
            // Text outside any paragraph (a table cell, raw text after a frame): give it a block.
            startBlock(bodyBlockFormat(m_style.lineHeight, paragraphSpacing()));
        }
        m_itemHead = false;
        m_blockFresh = false;
        // Paragraph separators and the text layout's own frame markers would split the block.
        for (QChar &c : text) {
            if (c == QChar::ParagraphSeparator || c == u'\n' || c == u'\r')
                c = QChar::LineSeparator;
            else if (c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1)
                c = QChar::ReplacementCharacter;
        }
        m_cursor.insertText(text, format);
        m_anyBlock = true;
    }

    QTextDocument &m_document;
    const MarkdownStyle &m_style;
    QTextCursor m_cursor;
    std::vector<QTextCharFormat> m_formats;
    std::vector<FrameState> m_frames;
    std::vector<TableState> m_tables;
    // The cursor's block has no text yet and may take the next block's format.
    bool m_blockFresh = true;
    // The cursor's block is a list item's own block awaiting its first paragraph.
    bool m_itemHead = false;
    bool m_anyBlock = false;
    bool m_inCode = false;
    QString m_code;
    int m_imageDepth = 0;
    // Spans begun and not yet ended, whose formats are on top of the blocks' ones.
    int m_openSpans = 0;
    QString m_alt;
};

// A padding of the cell: its own, or the table's.
qreal cellPadding(const QTextTableCellFormat &cell, QTextFormat::Property side, const QTextTableFormat &table)
{
    return cell.hasProperty(side) ? cell.doubleProperty(side) : table.cellPadding();
}

// The lines between a table's cells and round it, where the borders of its cells lie: the border
// of a cell is outside its padding, and a cell spacing of minus the border lays the borders of
// neighbouring cells over each other, so each line is one border wide. A row starts where the text
// of its tallest cell starts, above its top padding; a cell's text is as wide as its column.
void appendTableLines(QTextTable *table, QAbstractTextDocumentLayout *layout, QList<Decoration> &out)
{
    const QTextTableFormat format = table->format();
    const qreal line = format.border();
    const int rows = table->rows();
    const int columns = table->columns();
    if (line <= 0 || rows <= 0 || columns <= 0)
        return;
    const QTextDocument *document = table->document();
    constexpr qreal far = std::numeric_limits<qreal>::max();
    std::vector<qreal> tops(rows, far);
    std::vector<qreal> lefts(columns, far);
    std::vector<qreal> rights(columns, -far);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            // Found by position: a cursor would place itself on its line, at a cost.
            const QRectF first = layout->blockBoundingRect(document->findBlock(cell.firstPosition()));
            tops[row]
                = std::min(tops[row], first.top() - cellPadding(cellFormat, QTextFormat::TableCellTopPadding, format));
            lefts[column] = std::min(
                lefts[column], first.left() - cellPadding(cellFormat, QTextFormat::TableCellLeftPadding, format));
            rights[column] = std::max(
                rights[column], first.right() + cellPadding(cellFormat, QTextFormat::TableCellRightPadding, format));
        }
    }
    // The last line is the table's own border, inside its bottom margin: a text's bounds leave out
    // the room its line height adds under its last line. Only the size of the table's bounds is
    // its own (their corner is that of its first cell's text), and its top is the first line's.
    const qreal top = tops.front() - line;
    const qreal bottom = top - format.topMargin() + layout->frameBoundingRect(table).height() - format.bottomMargin();
    const qreal left = lefts.front() - line;
    const qreal right = rights.back() + line;
    for (const qreal rowTop : tops)
        out.append({DecorationKind::tableLine, QRectF(left, rowTop - line, right - left, line)});
    out.append({DecorationKind::tableLine, QRectF(left, bottom - line, right - left, line)});
    for (const qreal columnLeft : lefts)
        out.append({DecorationKind::tableLine, QRectF(columnLeft - line, top, line, bottom - top)});
    out.append({DecorationKind::tableLine, QRectF(rights.back(), top, line, bottom - top)});
}

void collectDecorations(
    QTextFrame *frame, QAbstractTextDocumentLayout *layout, TableLinesCache *cache, QList<Decoration> &out)
{
    for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            if (auto *table = qobject_cast<QTextTable *>(child)) {
                if (cache)
                    out.append(cache->linesOf(table, layout));
                else
                    appendTableLines(table, layout, out);
            }
            const QVariant kind = child->frameFormat().property(decorationProperty);
            if (kind.isValid()) {
                const QTextFrameFormat format = child->frameFormat();
                QRectF rect = layout->frameBoundingRect(child);
                rect.adjust(format.leftMargin(), format.topMargin(), -format.rightMargin(), -format.bottomMargin());
                out.append({DecorationKind(kind.toInt()), rect});
            }
            collectDecorations(child, layout, cache, out);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        const QVariant kind = block.blockFormat().property(decorationProperty);
        if (kind.isValid())
            out.append({DecorationKind(kind.toInt()), layout->blockBoundingRect(block)});
    }
}

} // namespace

qreal drawnFrom(QTextDocument &document, qreal top)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    const QList<QTextFrame *> frames = document.rootFrame()->childFrames();
    // In the document's order, and so from the top down: the first that ends below the top.
    const auto near = std::partition_point(frames.cbegin(), frames.cend(),
        [&](QTextFrame *frame) { return layout->frameBoundingRect(frame).bottom() <= top; });
    if (near == frames.cend())
        return top;
    // The frame's start ends the block before it, which is the document's own. The text view
    // begins at the first of the document's own blocks that reaches below the top, and passes over
    // the text of a frame before that block. A frame's box can reach over the block after it: the
    // frame is cut only when its last text is still below the top.
    const QTextBlock before = document.findBlock((*near)->firstPosition() - 1);
    const QTextBlock last = document.findBlock((*near)->lastPosition() - 1);
    if (!before.isValid() || !last.isValid() || layout->blockBoundingRect(last).bottom() <= top)
        return top;
    const QRectF block = layout->blockBoundingRect(before);
    if (block.bottom() > top)
        return top;
    // Just inside the block's top: the text view lays everything in sight out again whenever the
    // sight's top is not inside what it drew, and it draws from the top of the first block.
    return std::min(block.top() + std::min<qreal>(1, block.height() / 2), top);
}

QFont fontOfPixelSize(QFont font, qreal pixels)
{
    // Pixel sizes like the theme's text styles, a half pixel rounded to the nearest whole one.
    font.setPixelSize(qMax(1, qRound(pixels)));
    return font;
}

struct MarkdownBuild::Impl {
    Impl(QTextDocument &into, const QString &text, const MarkdownStyle &with, bool keep)
        : document(&into)
        , style(with)
        , events(parsed(text))
        , keepGlyphs(keep)
    {
        into.clear();
        into.setIndentWidth(listIndentWidth * style.scale);
        renderer.emplace(into, style);
    }

    // Replays the events up to the next place where a step may end: the end of a block of the
    // document's own, or of a list's item.
    void renderBlock()
    {
        while (next < events.size()) {
            const MarkdownEvent &event = events[next++];
            if (event.kind == MarkdownEvent::Kind::enterBlock)
                ++depth;
            renderer->replay(event);
            if (event.kind != MarkdownEvent::Kind::leaveBlock)
                continue;
            --depth;
            // The document's own end comes with its last block: finishing it (its last block's
            // spacing) in a batch of its own would lay that block out a second time.
            const bool onlyTheEndLeft = next + 1 == events.size();
            if ((depth <= 1 || event.type == MD_BLOCK_LI) && renderer->atBreak() && !onlyTheEndLeft)
                return;
        }
    }

    // Blocks until `enough` says so (at least one), in one edit block: the document is laid out
    // once for all of them, when it ends.
    void batch(const std::function<bool()> &enough)
    {
        QTextCursor edit(document);
        edit.beginEditBlock();
        const int from = renderer->position();
        do
            renderBlock();
        while (next < events.size() && !enough());
        if (next >= events.size()) {
            renderer->finish();
            finished = true;
            events = {};
        }
        if (keepGlyphs) {
            // Shaped once: the text view draws these lines whole, and would shape them again.
            for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next())
                block.layout()->setCacheEnabled(true);
        }
        edit.endEditBlock();
    }

    QPointer<QTextDocument> document;
    const MarkdownStyle style;
    std::vector<MarkdownEvent> events;
    size_t next = 0;
    int depth = 0;
    const bool keepGlyphs;
    std::optional<Renderer> renderer;
    bool finished = false;
    // What a unit of the document has cost so far (building it, laying it out and what the view
    // does at the end of an edit block), in nanoseconds; 0 before the first batch.
    double costPerUnit = 0;
};

MarkdownBuild::MarkdownBuild(QTextDocument &document, const QString &text, const MarkdownStyle &style, bool keepGlyphs)
    : d(std::make_unique<Impl>(document, text, style, keepGlyphs))
{ }

MarkdownBuild::~MarkdownBuild() = default;

bool MarkdownBuild::done() const
{
    return d->finished || !d->document;
}

void MarkdownBuild::renderAll()
{
    if (!done())
        d->batch([] { return false; });
}

namespace {
// What a unit cost the last build that was measured: a new build sizes its first batch by it. One
// thread renders, the UI thread.
double seenCostPerUnit = 0;
// A build's first batch, before any cost is known in it: about what a step's time lays out.
constexpr qint64 firstBatchUnits = 2048;
constexpr int measuredFromUnits = 256;
} // namespace

bool MarkdownBuild::step(std::chrono::nanoseconds budget)
{
    QElapsedTimer spent;
    spent.start();
    // At least one batch, however short the time: a step always puts something in.
    for (bool first = true; !done(); first = false) {
        const qint64 left = budget.count() - spent.nsecsElapsed();
        if (left <= 0 && !first)
            break;
        // As many units as the time left buys at the cost seen so far (in this build, else in the
        // last one; the very first batch is one block, which tells it). The layout comes at the
        // batch's end, so the cost of one batch is known only after it: the next one is sized by it.
        // A build's first batch goes by the cost the last one saw, and is never large: a cost seen in
        // another document may not hold in this one.
        const qint64 units = left <= 0 ? 0
            : d->costPerUnit > 0       ? qint64(double(left) / d->costPerUnit)
            : seenCostPerUnit > 0      ? std::min(qint64(double(left) / seenCostPerUnit), firstBatchUnits)
                                       : firstBatchUnits;
        const int before = d->document->characterCount();
        const qint64 start = spent.nsecsElapsed();
        d->batch([&] { return d->document->characterCount() - before >= units; });
        const int added = d->document ? d->document->characterCount() - before : 0;
        // A small batch tells little of what a unit costs: what every batch costs (the view's work
        // at its end) weighs on it as much as its text. Only a batch of some size is measured.
        if (added >= measuredFromUnits) {
            d->costPerUnit = double(spent.nsecsElapsed() - start) / added;
            seenCostPerUnit = d->costPerUnit;
        }
    }
    return done();
}

void renderMarkdown(QTextDocument &document, const QString &text, const MarkdownStyle &style)
{
    MarkdownBuild(document, text, style).renderAll();
}

void TableLinesCache::clear()
{
    m_width = -1;
    m_tables.clear();
}

void TableLinesCache::measureAt(qreal width)
{
    if (width == m_width)
        return;
    m_tables.clear();
    m_width = width;
}

const QList<Decoration> &TableLinesCache::linesOf(QTextTable *table, QAbstractTextDocumentLayout *layout)
{
    const int position = table->firstPosition();
    auto known = m_tables.find(table);
    if (known == m_tables.end() || known->position != position) {
        Table measured {.position = position, .lines = {}};
        appendTableLines(table, layout, measured.lines);
        known = m_tables.insert(table, std::move(measured));
    }
    return known->lines;
}

QList<Decoration> decorationsOf(QTextDocument &document, TableLinesCache *cache)
{
    QList<Decoration> out;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    // Asking for the size lays the whole document out.
    (void)layout->documentSize();
    if (cache)
        cache->measureAt(document.textWidth());
    collectDecorations(document.rootFrame(), layout, cache, out);
    return out;
}

} // namespace varnel
