/*
 * Free functions with no state, used by the sidebar model. They pick the project for "New chat",
 * clean a rename text, and build the translated texts of the confirmations and failure toasts. All
 * texts go through the translation context "Sidebar".
 */
#include "ui/sidebar/sidebar_rules.h"

#include "support/product.h"

#include <QCoreApplication>

namespace varnel {

namespace {

// Free functions have no QObject tr, so this one fixes the context to "Sidebar".
QString tr(const char *text)
{
    return QCoreApplication::translate("Sidebar", text);
}

} // namespace

std::optional<QString> newChatTarget(const std::optional<ActiveChat> &openChat, const QList<Project> &shownProjects)
{
    // An open chat wins over the shown list.
    if (openChat)
        return openChat->projectId;
    if (!shownProjects.isEmpty())
        return shownProjects.first().id;
    return std::nullopt;
}

std::optional<QString> renameSubmission(const QString &text)
{
    const QString trimmed = text.trimmed();
    // "   " trims to nothing and gives none; "  Plan " gives "Plan".
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString removeProjectTitle(const QString &projectName)
{
    return tr("Remove \"%1\"?").arg(projectName);
}

QString removeProjectBody(const QString &folderPath)
{
    // %1 is the product's name and %2 the project's folder.
    return tr("Its chats are deleted from %1. Files in %2 are not touched.").arg(productName(), folderPath);
}

QString deleteChatTitle(const QString &chatTitle)
{
    return tr("Delete \"%1\"?").arg(chatTitle);
}

QString deleteChatBody()
{
    return tr("This chat and its messages are deleted. This cannot be undone.");
}

QString sidebarFailureText(SidebarAction action, const QString &error)
{
    switch (action) {
    case SidebarAction::addProject:
        return tr("Could not add the project: %1").arg(error);
    case SidebarAction::newChat:
        return tr("Could not create a chat: %1").arg(error);
    case SidebarAction::renameChat:
        return tr("Could not rename the chat: %1").arg(error);
    case SidebarAction::deleteChat:
        return tr("Could not delete the chat: %1").arg(error);
    case SidebarAction::removeProject:
        return tr("Could not remove the project: %1").arg(error);
    }
    // Reached only for a value outside the five the switch covers; the bare error text is shown
    // then.
    return error;
}

} // namespace varnel
