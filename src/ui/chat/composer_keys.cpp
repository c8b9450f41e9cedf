/*
 * Maps a key press to a composer action: only unmodified keys are bound, the slash menu takes
 * arrows, Enter, Tab and Escape while open, and Enter sends or is swallowed while it is closed.
 */
#include "ui/chat/composer_keys.h"

namespace varnel {

ComposerKeyAction composerKeyAction(int key, Qt::KeyboardModifiers modifiers, bool menuOpen, bool enabled)
{
    constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Any of the four held modifiers leaves the key to the field, so Shift+Enter reaches it and
    // breaks the line.
    if (modifiers & held)
        return ComposerKeyAction::none;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // While the menu is open, Enter and Tab pick an entry instead of sending, and any other key
    // goes to the field.
    if (menuOpen) {
        if (key == Qt::Key_Down)
            return ComposerKeyAction::moveDown;
        if (key == Qt::Key_Up)
            return ComposerKeyAction::moveUp;
        if (enter || key == Qt::Key_Tab)
            return ComposerKeyAction::pick;
        if (key == Qt::Key_Escape)
            return ComposerKeyAction::closeMenu;
        return ComposerKeyAction::none;
    }
    // A disabled composer swallows Enter, so the key neither sends nor reaches the field.
    if (enter)
        return enabled ? ComposerKeyAction::send : ComposerKeyAction::swallow;
    return ComposerKeyAction::none;
}

} // namespace varnel
