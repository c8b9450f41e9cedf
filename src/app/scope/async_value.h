#pragma once
// A container whose value arrives later: loading, then the value or the error's text. The load
// of a build that was replaced or disposed meanwhile is dropped.

#include "app/scope/app_scope.h"
#include "app/scope/state_notifier.h"
#include "support/error_text.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace varnel {

class AsyncValueState : public StateNotifier
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    enum class Status { loading, value, error };
    Q_ENUM(Status)

    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] bool isLoading() const { return m_status == Status::loading; }
    [[nodiscard]] bool hasValue() const { return m_status == Status::value; }
    // The error's text; empty unless the load failed.
    [[nodiscard]] QString error() const { return m_error; }

protected:
    void setStatus(Status status, QString error = {})
    {
        m_status = status;
        m_error = std::move(error);
        Q_EMIT stateChanged();
    }

private:
    Status m_status = Status::loading;
    QString m_error;
};

template<typename T>
class AsyncValue : public AsyncValueState
{
public:
    // Present once the load succeeded.
    [[nodiscard]] const std::optional<T> &value() const { return m_value; }

    void setValue(T value)
    {
        m_value = std::move(value);
        setStatus(Status::value);
    }
    void setError(const QString &error)
    {
        m_value.reset();
        setStatus(Status::error, error);
    }

    // Runs the load into the container unless the build that started it is over by then. Kept by
    // the scope: a load may be a check with a child process (an agent's model list).
    static void fill(const Ref &ref, const std::shared_ptr<AsyncValue> &target, QCoro::Task<T> load)
    {
        ref.track(run(ref, target, std::move(load)));
    }

private:
    static QCoro::Task<> run(Ref ref, std::weak_ptr<AsyncValue> weakTarget, QCoro::Task<T> load)
    {
        std::optional<T> value;
        QString error;
        try {
            value.emplace(co_await std::move(load));
        } catch (...) {
            error = errorText(std::current_exception());
        }
        const auto target = weakTarget.lock();
        if (!target || !ref.alive())
            co_return;
        if (value)
            target->setValue(std::move(*value));
        else
            target->setError(error);
    }

    std::optional<T> m_value;
};

// A provider of an asynchronous value: load(ref) gives the value's task.
template<typename T>
Provider<AsyncValue<T>> asyncProvider(
    const char *name, std::function<QCoro::Task<T>(const Ref &)> load, Disposal disposal = Disposal::never)
{
    return {name,
        [load](const Ref &ref) {
            auto target = std::make_shared<AsyncValue<T>>();
            AsyncValue<T>::fill(ref, target, load(ref));
            return target;
        },
        disposal};
}

template<typename T, typename Key>
Family<AsyncValue<T>, Key> asyncFamily(
    const char *name, std::function<QCoro::Task<T>(const Ref &, const Key &)> load, Disposal disposal = Disposal::never)
{
    return {name,
        [load](const Ref &ref, const Key &key) {
            auto target = std::make_shared<AsyncValue<T>>();
            AsyncValue<T>::fill(ref, target, load(ref, key));
            return target;
        },
        disposal};
}

} // namespace varnel
