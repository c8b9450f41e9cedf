/*
 * Turns each watched project-repository query into an AsyncValue that a container build owns.
 * liveValue starts the query through the given watch function and routes every result into
 * setValue and every failure, as error text, into setError. It also keeps the query until the
 * build is disposed. The three providers differ only in which query of the project repository they
 * start.
 */
#include "app/live_list_providers.h"

#include "app/data_providers.h"
#include "data/live_query.h"
#include "data/project_repository.h"
#include "support/error_text.h"

namespace varnel {

namespace {

// Each result replaces the value; a failed run shows its error until the next result. The query
// lives as long as the container's build.
template<typename T, typename Watch>
std::shared_ptr<AsyncValue<T>> liveValue(const Ref &ref, Watch watch)
{
    auto target = std::make_shared<AsyncValue<T>>();
    // The callbacks hold the value weakly, so a query that still reports after the value is gone
    // changes nothing.
    std::weak_ptr<AsyncValue<T>> weak = target;
    std::shared_ptr<LiveQuery> query = watch(
        [weak](T value) {
            if (const auto target = weak.lock())
                target->setValue(std::move(value));
        },
        [weak](std::exception_ptr error) {
            if (const auto target = weak.lock())
                target->setError(errorText(error));
        });
    // The empty callback exists for its capture: it holds the query's shared pointer until the
    // build is disposed, so the query is not released when this function returns.
    ref.onDispose([query] { });
    return target;
}

} // namespace

const Provider<AsyncValue<QList<Project>>> projectsProvider {
    "projectsProvider", [](const Ref &ref) {
        const auto projects = ref.watch(projectRepositoryProvider);
        return liveValue<QList<Project>>(ref, [projects](auto onValue, auto onError) {
            return projects->watchProjects(std::move(onValue), std::move(onError));
        });
    }};

const Family<AsyncValue<QList<ChatSession>>, QString> sessionsProvider {
    "sessionsProvider", [](const Ref &ref, const QString &projectId) {
        const auto projects = ref.watch(projectRepositoryProvider);
        return liveValue<QList<ChatSession>>(ref, [projects, projectId](auto onValue, auto onError) {
            return projects->watchSessions(projectId, std::move(onValue), std::move(onError));
        });
    }};

const Provider<AsyncValue<QHash<QString, int>>> chatCountsProvider {
    "chatCountsProvider", [](const Ref &ref) {
        const auto projects = ref.watch(projectRepositoryProvider);
        return liveValue<QHash<QString, int>>(ref, [projects](auto onValue, auto onError) {
            return projects->watchChatCounts(std::move(onValue), std::move(onError));
        });
    }};

} // namespace varnel
