#pragma once
// The scope's record of one container instance (one per provider, or per key of a family):
// its current value, who watches it and what it depends on. Internal to the state containers.

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace varnel {

class AppScope;
class Ref;
class StateNotifier;

namespace detail {

class Entry;

// A live interest in an entry: counts as a watcher and forwards its changes to a callback.
class Subscription
{
public:
    Subscription() = default;
    Subscription(std::shared_ptr<Entry> entry, std::function<void()> onChange);
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void release();
    [[nodiscard]] const std::shared_ptr<Entry> &entry() const { return m_entry; }

private:
    std::shared_ptr<Entry> m_entry;
    QMetaObject::Connection m_connection;
};

struct Built {
    std::shared_ptr<void> instance;
    StateNotifier *notifier = nullptr;
};

class Entry : public QObject
{
    Q_OBJECT
public:
    using Builder = std::function<Built(const Ref &)>;

    Entry(AppScope *scope, const void *definition, QString name, std::any key, bool autoDispose, Builder builder);

    AppScope *scope;
    const void *definition;
    const QString name;
    const std::any key;
    const bool autoDispose;
    Builder builder;

    std::shared_ptr<void> instance;
    // Raised by every build and by disposal: a Ref of an older build is no longer alive.
    quint64 generation = 0;
    bool disposed = false;
    int watchers = 0;
    int keepAlives = 0;
    // What the current build watches and listens to, and what it asked to run on disposal.
    std::vector<Subscription> dependencies;
    std::vector<std::function<void()>> disposers;
    QMetaObject::Connection stateConnection;

Q_SIGNALS:
    // The container was rebuilt, or its state value was replaced.
    void changed();
};

} // namespace detail
} // namespace varnel
