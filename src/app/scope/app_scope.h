#pragma once
// The application's state containers. A provider names a container and says how to make it;
// one AppScope per run holds the instances: each is made on first use and shared, a family
// makes one per key, a container that watches another is rebuilt when that one changes, and a
// container made with Disposal::whenUnwatched goes away when its last watch is released unless
// a keep-alive link holds it. The scope also keeps the run's work that must end before the run
// does, so that closing the window can wait for it.

#include "app/scope/container_entry.h"
#include "app/scope/state_notifier.h"
#include "support/kept_tasks.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace varnel {

enum class Disposal {
    // Lives for the rest of the run once made.
    never,
    // Goes away when nothing watches it and no keep-alive link holds it.
    whenUnwatched,
};

class Ref;

template<typename T>
struct Provider {
    using Factory = std::function<std::shared_ptr<T>(const Ref &)>;

    const char *name;
    Factory factory;
    Disposal disposal = Disposal::never;
};

template<typename T, typename Key>
struct Family {
    using Factory = std::function<std::shared_ptr<T>(const Ref &, const Key &)>;

    const char *name;
    Factory factory;
    Disposal disposal = Disposal::never;
};

// Holds a container alive while the link exists, even when nothing watches it.
class KeepAliveLink
{
public:
    KeepAliveLink() = default;
    KeepAliveLink(KeepAliveLink &&other) noexcept;
    KeepAliveLink &operator=(KeepAliveLink &&other) noexcept;
    KeepAliveLink(const KeepAliveLink &) = delete;
    KeepAliveLink &operator=(const KeepAliveLink &) = delete;
    ~KeepAliveLink();

    void release();
    [[nodiscard]] bool isHeld() const { return m_entry != nullptr; }

private:
    friend class Ref;
    explicit KeepAliveLink(std::shared_ptr<detail::Entry> entry);

    std::shared_ptr<detail::Entry> m_entry;
};

// A watch of one container: keeps it alive and calls back on every rebuild or state change.
template<typename T>
class Watch
{
public:
    Watch() = default;

    // The container's current instance (a new one after a rebuild).
    [[nodiscard]] std::shared_ptr<T> get() const
    {
        const auto &entry = m_subscription.entry();
        return entry ? std::static_pointer_cast<T>(entry->instance) : nullptr;
    }
    T *operator->() const { return get().get(); }

    void release() { m_subscription.release(); }

private:
    friend class AppScope;
    explicit Watch(detail::Subscription subscription)
        : m_subscription(std::move(subscription))
    { }

    detail::Subscription m_subscription;
};

class AppScope : public QObject
{
    Q_OBJECT
public:
    explicit AppScope(QObject *parent = nullptr);
    // Disposes every container, the newest first, so that none outlives what it was made from.
    ~AppScope() override;

    template<typename T>
    std::shared_ptr<T> read(const Provider<T> &provider)
    {
        return instanceOf<T>(entryFor(provider));
    }
    template<typename T, typename Key>
    std::shared_ptr<T> read(const Family<T, Key> &family, const Key &key)
    {
        return instanceOf<T>(entryFor(family, key));
    }

    template<typename T>
    Watch<T> watch(const Provider<T> &provider, std::function<void()> onChange = {})
    {
        return Watch<T>(detail::Subscription(entryFor(provider), std::move(onChange)));
    }
    template<typename T, typename Key>
    Watch<T> watch(const Family<T, Key> &family, const Key &key, std::function<void()> onChange = {})
    {
        return Watch<T>(detail::Subscription(entryFor(family, key), std::move(onChange)));
    }

    // Whether the container exists now; never makes one.
    template<typename T>
    [[nodiscard]] bool exists(const Provider<T> &provider) const
    {
        return findEntry(&provider, [](const std::any &) { return true; }) != nullptr;
    }
    template<typename T, typename Key>
    [[nodiscard]] bool exists(const Family<T, Key> &family, const Key &key) const
    {
        return findEntry(&family, keyMatcher(key)) != nullptr;
    }

    // Makes the container again from its current dependencies, when it exists.
    template<typename T>
    void invalidate(const Provider<T> &provider)
    {
        if (auto entry = findEntry(&provider, [](const std::any &) { return true; }))
            rebuild(entry);
    }
    template<typename T, typename Key>
    void invalidate(const Family<T, Key> &family, const Key &key)
    {
        if (auto entry = findEntry(&family, keyMatcher(key)))
            rebuild(entry);
    }

    // Makes every existing container of the family again.
    template<typename T, typename Key>
    void invalidateAll(const Family<T, Key> &family)
    {
        for (const auto &entry : entriesOf(&family))
            rebuild(entry);
    }

    // Makes this scope use another factory for the provider (tests, and the app's own wiring);
    // only containers made afterwards use it.
    template<typename T>
    void override(const Provider<T> &provider, typename Provider<T>::Factory factory)
    {
        m_overrides[&provider] = std::move(factory);
    }
    template<typename T, typename Key>
    void override(const Family<T, Key> &family, typename Family<T, Key>::Factory factory)
    {
        m_overrides[&family] = std::move(factory);
    }

    // Runs work that must end before the run does (a status check under way, a settings write, a
    // restore-point clean-up) to its end, an exception printed as spawn prints it. Work that waits
    // for the user, or for as long as a turn lasts, is spawned instead: the close would wait for it.
    void keep(QCoro::Task<> task) { m_kept.keep(std::move(task)); }
    // How many kept tasks have not ended yet.
    [[nodiscard]] int keptRunning() const { return m_kept.running(); }
    // Resumes as soon as every kept task has ended, also those kept while it waits, or once the
    // limit has passed; answers whether they all ended.
    [[nodiscard]] QCoro::Task<bool> finishKept(std::chrono::milliseconds limit) const { return m_kept.finish(limit); }

private:
    friend class Ref;
    friend class KeepAliveLink;
    friend class detail::Subscription;

    template<typename T>
    static detail::Built built(std::shared_ptr<T> instance)
    {
        detail::Built result;
        if constexpr (std::is_base_of_v<StateNotifier, T>)
            result.notifier = instance.get();
        result.instance = std::move(instance);
        return result;
    }

    template<typename T>
    std::shared_ptr<T> instanceOf(const std::shared_ptr<detail::Entry> &entry)
    {
        return std::static_pointer_cast<T>(entry->instance);
    }

    template<typename Key>
    static std::function<bool(const std::any &)> keyMatcher(const Key &key)
    {
        return [key](const std::any &stored) {
            const Key *candidate = std::any_cast<Key>(&stored);
            return candidate && *candidate == key;
        };
    }

    template<typename T>
    std::shared_ptr<detail::Entry> entryFor(const Provider<T> &provider)
    {
        if (auto entry = findEntry(&provider, [](const std::any &) { return true; }))
            return usable(entry);
        auto factory = provider.factory;
        if (const auto it = m_overrides.find(&provider); it != m_overrides.end())
            factory = std::any_cast<typename Provider<T>::Factory>(it->second);
        return create(&provider, QString::fromUtf8(provider.name), {}, provider.disposal,
            [factory](const Ref &ref) { return built<T>(factory(ref)); });
    }

    template<typename T, typename Key>
    std::shared_ptr<detail::Entry> entryFor(const Family<T, Key> &family, const Key &key)
    {
        if (auto entry = findEntry(&family, keyMatcher(key)))
            return usable(entry);
        auto factory = family.factory;
        if (const auto it = m_overrides.find(&family); it != m_overrides.end())
            factory = std::any_cast<typename Family<T, Key>::Factory>(it->second);
        return create(&family, QString::fromUtf8(family.name), key, family.disposal,
            [factory, key](const Ref &ref) { return built<T>(factory(ref, key)); });
    }

    std::shared_ptr<detail::Entry> findEntry(
        const void *definition, const std::function<bool(const std::any &)> &matches) const;
    std::vector<std::shared_ptr<detail::Entry>> entriesOf(const void *definition) const;
    std::shared_ptr<detail::Entry> create(
        const void *definition, QString name, std::any key, Disposal disposal, detail::Entry::Builder builder);
    // The entry with an instance: one whose last build failed is built again.
    std::shared_ptr<detail::Entry> usable(const std::shared_ptr<detail::Entry> &entry);
    void build(const std::shared_ptr<detail::Entry> &entry);
    void rebuild(const std::shared_ptr<detail::Entry> &entry);
    // Runs the disposers and drops the dependencies of the entry's current build.
    void tearDown(const std::shared_ptr<detail::Entry> &entry);
    void dispose(std::shared_ptr<detail::Entry> entry);
    void disposeIfUnused(const std::shared_ptr<detail::Entry> &entry);
    void disposeLaterIfUnused(const std::shared_ptr<detail::Entry> &entry);

    std::vector<std::shared_ptr<detail::Entry>> m_entries;
    std::unordered_map<const void *, std::any> m_overrides;
    KeptTasks m_kept;
    bool m_closing = false;
};

// Keeps the task in the scope (AppScope::keep); spawns it when there is no scope, as for a view
// whose scope is not set.
void keepIn(AppScope *scope, QCoro::Task<> task);

// What a container's factory receives: the other containers, and its own lifetime. A Ref is
// alive while the build that received it is the container's current one (not rebuilt, not
// disposed); every asynchronous step of a container tests it after each wait.
class Ref
{
public:
    [[nodiscard]] bool alive() const;
    [[nodiscard]] AppScope *scope() const;

    // The other container's instance; this one is rebuilt whenever that one changes.
    template<typename T>
    std::shared_ptr<T> watch(const Provider<T> &provider) const
    {
        return subscribe<T>(scope()->entryFor(provider), {});
    }
    template<typename T, typename Key>
    std::shared_ptr<T> watch(const Family<T, Key> &family, const Key &key) const
    {
        return subscribe<T>(scope()->entryFor(family, key), {});
    }
    // Rebuilt only when select(instance) gives a different value than before.
    template<typename T, typename Select>
    std::shared_ptr<T> watch(const Provider<T> &provider, Select select) const
    {
        auto entry = scope()->entryFor(provider);
        auto instance = std::static_pointer_cast<T>(entry->instance);
        std::weak_ptr<detail::Entry> source = entry;
        auto changedFrom = [source, select, last = select(std::as_const(*instance))]() mutable {
            const auto current = source.lock();
            if (!current || !current->instance)
                return true;
            auto now = select(std::as_const(*std::static_pointer_cast<T>(current->instance)));
            if (now == last)
                return false;
            last = std::move(now);
            return true;
        };
        return subscribe<T>(std::move(entry), std::move(changedFrom));
    }

    // The other container's current instance, without watching it.
    template<typename T>
    std::shared_ptr<T> read(const Provider<T> &provider) const
    {
        return scope()->read(provider);
    }
    template<typename T, typename Key>
    std::shared_ptr<T> read(const Family<T, Key> &family, const Key &key) const
    {
        return scope()->read(family, key);
    }

    // Calls back on every change of the other container without rebuilding this one; keeps it
    // alive for as long as this build lasts.
    template<typename T>
    void listen(const Provider<T> &provider, std::function<void()> onChange) const
    {
        if (!alive())
            return;
        auto self = m_entry.lock();
        self->dependencies.emplace_back(scope()->entryFor(provider), std::move(onChange));
    }

    // Runs when this build ends: the container is rebuilt or disposed.
    void onDispose(std::function<void()> action) const;

    // Holds this container alive past its last watch, until the link is released.
    [[nodiscard]] KeepAliveLink keepAlive() const;

    // Runs the container's work that must end before the run does, kept by the scope
    // (AppScope::keep); still kept, and run to its end, once this build is over.
    void track(QCoro::Task<> task) const { m_kept.keep(std::move(task)); }

private:
    friend class AppScope;
    Ref(std::weak_ptr<detail::Entry> entry, quint64 generation, KeptTasks kept);

    template<typename T>
    std::shared_ptr<T> subscribe(std::shared_ptr<detail::Entry> source, std::function<bool()> changed) const
    {
        auto instance = std::static_pointer_cast<T>(source->instance);
        if (alive())
            addDependency(std::move(source), std::move(changed));
        return instance;
    }
    void addDependency(std::shared_ptr<detail::Entry> source, std::function<bool()> changed) const;

    std::weak_ptr<detail::Entry> m_entry;
    quint64 m_generation = 0;
    KeptTasks m_kept;
};

} // namespace varnel
