/*
 * Keeps the scope's entries in build order, each with counts of watches and keep-alive links and a
 * generation number that every build and teardown raises. Subscriptions and links move those
 * counts and, on release, ask the scope to dispose the entry when it is auto-disposing and no
 * longer held. A Ref compares the generation it was given with the entry's to tell whether its
 * build is still the current one, and a dependency rebuilds its dependent only while that number
 * still matches.
 */
#include "app/scope/app_scope.h"

#include "support/spawn.h"

#include <algorithm>

namespace varnel {

namespace detail {

Entry::Entry(AppScope *scope, const void *definition, QString name, std::any key, bool autoDispose, Builder builder)
    : scope(scope)
    , definition(definition)
    , name(std::move(name))
    , key(std::move(key))
    , autoDispose(autoDispose)
    , builder(std::move(builder))
{ }

Subscription::Subscription(std::shared_ptr<Entry> entry, std::function<void()> onChange)
    : m_entry(std::move(entry))
{
    // The count rises even without a callback, so a watch with no onChange still holds an
    // auto-disposing container.
    ++m_entry->watchers;
    if (onChange)
        m_connection = QObject::connect(m_entry.get(), &Entry::changed, m_entry.get(), std::move(onChange));
}

// The source is left empty, so its destructor releases nothing.
Subscription::Subscription(Subscription &&other) noexcept
    : m_entry(std::exchange(other.m_entry, nullptr))
    , m_connection(std::exchange(other.m_connection, {}))
{ }

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        release();
        m_entry = std::exchange(other.m_entry, nullptr);
        m_connection = std::exchange(other.m_connection, {});
    }
    return *this;
}

Subscription::~Subscription()
{
    release();
}

void Subscription::release()
{
    if (!m_entry)
        return;
    QObject::disconnect(m_connection);
    // The entry is cleared before the count drops, so a second release on this object does
    // nothing.
    const auto entry = std::exchange(m_entry, nullptr);
    --entry->watchers;
    // A disposed entry has no scope, so a late release only lowers the count.
    if (entry->scope)
        entry->scope->disposeIfUnused(entry);
}

} // namespace detail

KeepAliveLink::KeepAliveLink(std::shared_ptr<detail::Entry> entry)
    : m_entry(std::move(entry))
{
    ++m_entry->keepAlives;
}

KeepAliveLink::KeepAliveLink(KeepAliveLink &&other) noexcept
    : m_entry(std::exchange(other.m_entry, nullptr))
{ }

KeepAliveLink &KeepAliveLink::operator=(KeepAliveLink &&other) noexcept
{
    if (this != &other) {
        release();
        m_entry = std::exchange(other.m_entry, nullptr);
    }
    return *this;
}

KeepAliveLink::~KeepAliveLink()
{
    release();
}

void KeepAliveLink::release()
{
    if (!m_entry)
        return;
    const auto entry = std::exchange(m_entry, nullptr);
    --entry->keepAlives;
    if (entry->scope)
        entry->scope->disposeIfUnused(entry);
}

AppScope::AppScope(QObject *parent)
    : QObject(parent)
{ }

AppScope::~AppScope()
{
    // Containers nothing depends on go first, so each disposer still finds what its container was
    // made from; whatever views still watch goes last, newest first.
    m_closing = true;
    // Each pass removes one entry: the search runs from the back, so the newest unwatched entry
    // goes first, and when every remaining entry is watched the last one in the list is taken.
    while (!m_entries.empty()) {
        auto unwatched = std::find_if(
            m_entries.rbegin(), m_entries.rend(), [](const auto &entry) { return entry->watchers == 0; });
        // A copy: disposing takes it out of the list.
        dispose(unwatched != m_entries.rend() ? *unwatched : m_entries.back());
    }
}

std::shared_ptr<detail::Entry> AppScope::findEntry(
    const void *definition, const std::function<bool(const std::any &)> &matches) const
{
    for (const auto &entry : m_entries) {
        if (entry->definition == definition && matches(entry->key))
            return entry;
    }
    return nullptr;
}

std::vector<std::shared_ptr<detail::Entry>> AppScope::entriesOf(const void *definition) const
{
    std::vector<std::shared_ptr<detail::Entry>> found;
    for (const auto &entry : m_entries) {
        if (entry->definition == definition)
            found.push_back(entry);
    }
    return found;
}

std::shared_ptr<detail::Entry> AppScope::create(
    const void *definition, QString name, std::any key, Disposal disposal, detail::Entry::Builder builder)
{
    auto entry = std::make_shared<detail::Entry>(
        this, definition, std::move(name), std::move(key), disposal == Disposal::whenUnwatched, std::move(builder));
    // A build that throws is torn down so the disposers it registered still run, then marked
    // disposed and scopeless so its Ref reports not alive; it never enters the list.
    try {
        build(entry);
    } catch (...) {
        tearDown(entry);
        entry->disposed = true;
        entry->scope = nullptr;
        throw;
    }
    // Entered after its build, so whatever it was made from comes earlier in the list.
    m_entries.push_back(entry);
    // The unused check waits for the next event turn, so a caller that has just made the container
    // can still watch it before it goes.
    if (entry->autoDispose)
        disposeLaterIfUnused(entry);
    return entry;
}

std::shared_ptr<detail::Entry> AppScope::usable(const std::shared_ptr<detail::Entry> &entry)
{
    // An entry whose rebuild failed holds no instance; this builds it again, and an exception now
    // reaches the caller.
    if (!entry->instance)
        build(entry);
    return entry;
}

void AppScope::build(const std::shared_ptr<detail::Entry> &entry)
{
    // The build gets a generation no earlier Ref holds. Example: the first build's Ref holds 1; a
    // rebuild's teardown raises the count to 2 and its build to 3.
    ++entry->generation;
    detail::Built built = entry->builder(Ref(entry, entry->generation, m_kept));
    entry->instance = std::move(built.instance);
    // Only state notifiers are connected: their state change becomes the entry's change, which
    // reaches watchers and dependents.
    if (built.notifier)
        entry->stateConnection
            = connect(built.notifier, &StateNotifier::stateChanged, entry.get(), &detail::Entry::changed);
}

void AppScope::rebuild(const std::shared_ptr<detail::Entry> &entry)
{
    // A disposed entry is never made again, even when a dependency calls back late.
    if (entry->disposed)
        return;
    tearDown(entry);
    try {
        build(entry);
    } catch (...) {
        // Read again later; until then watchers see no instance.
        reportUnhandled(std::current_exception());
    }
    // Sent after a failed build too, so watchers see the instance gone and their dependents
    // rebuild.
    Q_EMIT entry->changed();
}

void AppScope::tearDown(const std::shared_ptr<detail::Entry> &entry)
{
    // Raised first, so the disposers and any coroutine resumed while they run already find the old
    // Ref not alive.
    ++entry->generation;
    QObject::disconnect(entry->stateConnection);
    // Disposers run newest first; one registered after this point runs at once, since the Ref is
    // no longer alive.
    auto disposers = std::exchange(entry->disposers, {});
    for (auto it = disposers.rbegin(); it != disposers.rend(); ++it)
        (*it)();
    // Dropping them releases this build's watches on other containers, which may dispose those
    // containers in turn.
    auto dependencies = std::exchange(entry->dependencies, {});
    dependencies.clear();
    auto instance = std::exchange(entry->instance, nullptr);
    // The instance may be the very object whose signal led here; it is let go once that is over.
    if (instance && !m_closing)
        QMetaObject::invokeMethod(this, [instance = std::move(instance)] { }, Qt::QueuedConnection);
}

void AppScope::dispose(std::shared_ptr<detail::Entry> entry)
{
    if (entry->disposed)
        return;
    entry->disposed = true;
    // Taken out of the list before teardown, so lookups and the closing loop no longer find it
    // while its disposers run.
    std::erase(m_entries, entry);
    tearDown(entry);
    // A null scope tells later releases and dependency callbacks to leave the entry alone.
    entry->scope = nullptr;
}

void AppScope::disposeIfUnused(const std::shared_ptr<detail::Entry> &entry)
{
    if (!entry->disposed && entry->autoDispose && entry->watchers == 0 && entry->keepAlives == 0)
        dispose(entry);
}

void AppScope::disposeLaterIfUnused(const std::shared_ptr<detail::Entry> &entry)
{
    // A weak pointer: the queued check does not hold the entry, and does nothing once it is gone.
    std::weak_ptr<detail::Entry> weak = entry;
    QMetaObject::invokeMethod(
        this,
        [this, weak] {
            if (const auto entry = weak.lock())
                disposeIfUnused(entry);
        },
        Qt::QueuedConnection);
}

void keepIn(AppScope *scope, QCoro::Task<> task)
{
    if (scope)
        scope->keep(std::move(task));
    else
        spawn(std::move(task));
}

Ref::Ref(std::weak_ptr<detail::Entry> entry, quint64 generation, KeptTasks kept)
    : m_entry(std::move(entry))
    , m_generation(generation)
    , m_kept(std::move(kept))
{ }

bool Ref::alive() const
{
    const auto entry = m_entry.lock();
    // A Ref stays alive only while its entry still exists, is not disposed, has a scope and still
    // has the generation the Ref was given.
    return entry && !entry->disposed && entry->scope && entry->generation == m_generation;
}

AppScope *Ref::scope() const
{
    const auto entry = m_entry.lock();
    return entry ? entry->scope : nullptr;
}

void Ref::onDispose(std::function<void()> action) const
{
    if (!alive()) {
        // Already over: what was to be cleaned up is cleaned up now.
        action();
        return;
    }
    m_entry.lock()->disposers.push_back(std::move(action));
}

KeepAliveLink Ref::keepAlive() const
{
    // A build that is over gets an empty link that holds nothing.
    if (!alive())
        return {};
    return KeepAliveLink(m_entry.lock());
}

void Ref::addDependency(std::shared_ptr<detail::Entry> source, std::function<bool()> changed) const
{
    auto self = m_entry.lock();
    std::weak_ptr<detail::Entry> weakSelf = self;
    const quint64 generation = m_generation;
    self->dependencies.emplace_back(std::move(source), [weakSelf, generation, changed = std::move(changed)] {
        // A source change the selector sees as equal leaves this container as it is.
        if (changed && !changed())
            return;
        // Rebuilding drops this very subscription, so nothing captured is touched afterwards.
        const auto target = weakSelf.lock();
        // A callback captured by an older build never rebuilds the container again.
        if (target && target->scope && target->generation == generation)
            target->scope->rebuild(target);
    });
}

} // namespace varnel
