#pragma once
// The sidebar's rules: where "New chat" puts the chat, what a rename submits, and the texts of
// its confirmations and failure toasts.

#include "app/active_chat.h"
#include "models/project.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnel {

// The project "New chat" adds a chat to: the open chat's project, else the first project as
// shown; none (so the folder picker opens instead) when no chat is open and no project is shown.
[[nodiscard]] std::optional<QString> newChatTarget(
    const std::optional<ActiveChat> &openChat, const QList<Project> &shownProjects);

// The title a rename submits: the text trimmed; none when nothing is left.
[[nodiscard]] std::optional<QString> renameSubmission(const QString &text);

[[nodiscard]] QString removeProjectTitle(const QString &projectName);
[[nodiscard]] QString removeProjectBody(const QString &folderPath);
[[nodiscard]] QString deleteChatTitle(const QString &chatTitle);
[[nodiscard]] QString deleteChatBody();

// What a failed action of the sidebar says in its toast.
enum class SidebarAction { addProject, newChat, renameChat, deleteChat, removeProject };
[[nodiscard]] QString sidebarFailureText(SidebarAction action, const QString &error);

} // namespace varnel
