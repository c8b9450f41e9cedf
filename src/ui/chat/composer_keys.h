#pragma once
// What a key pressed in the composer's text field does: the slash menu's keys while the menu is
// open, Enter to send while it is closed, and everything else left to the field itself.

#include <Qt>

namespace varnel {

enum class ComposerKeyAction {
    // Not bound: the field handles the key as usual (Shift+Enter breaks the line, arrows move the caret).
    none,
    // Bound, but nothing happens: Enter in a field that takes no input.
    swallow,
    moveDown,
    moveUp,
    pick,
    closeMenu,
    send,
};

// The action for a key press. Every binding is the plain key: with Ctrl, Shift, Alt or Meta held
// the key is the field's own. The keypad flag does not count as a modifier, so keypad Enter is Enter.
[[nodiscard]] ComposerKeyAction composerKeyAction(
    int key, Qt::KeyboardModifiers modifiers, bool menuOpen, bool enabled);

} // namespace varnel
