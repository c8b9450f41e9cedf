#pragma once
// The live lists of projects and of each project's chats: the latest result of a watched query,
// read again after every change of its tables.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "models/chat_session.h"
#include "models/project.h"

#include <QHash>
#include <QList>
#include <QString>

namespace varnel {

extern const Provider<AsyncValue<QList<Project>>> projectsProvider;
// Keyed by project id.
extern const Family<AsyncValue<QList<ChatSession>>, QString> sessionsProvider;
// How many chats each project has, by project id; a project without chats is missing.
extern const Provider<AsyncValue<QHash<QString, int>>> chatCountsProvider;

} // namespace varnel
