#pragma once
// What one message body shows: the cut of a huge text, whether it goes through the markdown
// renderer, and the label of the button that shows all of it. Lengths are UTF-16 units.

#include <QString>

#include <optional>

namespace varnel {

// Beyond this a message is cut until the user asks for all of it.
inline constexpr qsizetype bodyCollapseLimit = 60'000;
// Longer texts are laid out as plain text, never parsed as markdown.
inline constexpr qsizetype bodyMarkdownLimit = 40'000;
// A finished text longer than this is drawn only where it is in sight (the live reply always is):
// the text view otherwise builds the drawing of all its lines again after each change, and the
// window draws all of them at each frame. Shorter texts are drawn whole, so that scrolling past
// them only moves what is drawn.
inline constexpr qsizetype bodyInSightLength = 10'000;

struct BodyInput {
    QString text;
    // Render as markdown when short enough (finished agent replies).
    bool markdown = false;
    // The reply is still streaming.
    bool live = false;
    // The user asked for the whole text.
    bool expanded = false;
};

struct BodyView {
    // The text to lay out.
    QString shown;
    // Goes through the markdown renderer; otherwise plain selectable text.
    bool markdown = false;
    // "Show the full message (…)" under a cut finished text.
    std::optional<QString> expandLabel;
};

// The text is longer than the collapse limit and the user has not expanded it.
[[nodiscard]] bool bodyCollapsed(qsizetype length, bool expanded);

[[nodiscard]] BodyView bodyView(const BodyInput &input);

// A length as the button reads it: "60k" below a million (halves away from zero), else "1.2M".
[[nodiscard]] QString formatCount(qsizetype n);

// The text of the button under a cut message of this length.
[[nodiscard]] QString expandLabel(qsizetype length);

} // namespace varnel
