#pragma once
// Changes to a stored value made before the value could be read. They are laid over what is read
// once it arrives, so a late load never undoes them; and while the read has not succeeded, a save
// must read first, so that the empty fallback of a failed read never overwrites what is stored.

#include <functional>
#include <utility>
#include <vector>

namespace varnel {

template<typename Value>
class UnreadChanges
{
public:
    using Change = std::function<Value(Value)>;

    [[nodiscard]] bool storedRead() const { return m_storedRead; }

    // Kept for the read to come; nothing to keep once the value has been read.
    void remember(Change change)
    {
        if (!m_storedRead)
            m_changes.push_back(std::move(change));
    }

    // The stored value with the changes laid over it, in order; the value counts as read from now on.
    [[nodiscard]] Value adopt(Value stored)
    {
        for (const auto &change : std::exchange(m_changes, {}))
            stored = change(std::move(stored));
        m_storedRead = true;
        return stored;
    }

private:
    bool m_storedRead = false;
    std::vector<Change> m_changes;
};

} // namespace varnel
