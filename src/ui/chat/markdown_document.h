#pragma once
// Markdown (GitHub's dialect) into a text document, for a finished agent reply. Raw HTML stays
// visible as text, images become "[image: alt]", links are only marked: nothing is ever loaded.

#include "ui/chat/markdown_style.h"

#include <QList>
#include <QRectF>
#include <QString>

class QTextDocument;

namespace varnel {

// Parts of the document that the text layout cannot paint itself; the view draws them behind it.
enum class DecorationKind { codeBlock = 1, quote = 2, rule = 3 };

struct Decoration {
    DecorationKind kind;
    QRectF rect;

    bool operator==(const Decoration &) const = default;
};

// Replaces the document's content with the rendered text.
void renderMarkdown(QTextDocument &document, const QString &text, const MarkdownStyle &style);

// Where the code blocks, quotes and rules of a rendered document lie, in document coordinates.
// Lays the document out if it has not been yet.
[[nodiscard]] QList<Decoration> decorationsOf(QTextDocument &document);

} // namespace varnel
