#pragma once
// The base of the per-view models about one chat (see ScopedViewModel): the chat's id.

#include "ui/shell/scoped_view_model.h"

namespace varnel {

class ChatViewModel : public varnel::ScopedViewModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString chatId READ chatId WRITE setChatId NOTIFY chatIdChanged REQUIRED)

public:
    using ScopedViewModel::ScopedViewModel;

    [[nodiscard]] QString chatId() const { return id(); }
    void setChatId(const QString &chatId)
    {
        if (!storeId(chatId))
            return;
        Q_EMIT chatIdChanged();
        startWhenReady();
    }

Q_SIGNALS:
    void chatIdChanged();
};

} // namespace varnel
