/*
 * Tracks the scope, the id and component completion, and calls start() each time a change leaves
 * all three ready.
 */
#include "ui/shell/scoped_view_model.h"

namespace varnel {

void ScopedViewModel::setScope(AppScope *scope)
{
    if (m_scope == scope)
        return;
    m_scope = scope;
    Q_EMIT scopeChanged();
    startWhenReady();
}

bool ScopedViewModel::storeId(const QString &id)
{
    // An unchanged id answers false, so the subclass neither announces it nor starts again.
    if (m_id == id)
        return false;
    m_id = id;
    return true;
}

void ScopedViewModel::classBegin()
{
    m_complete = false;
}

void ScopedViewModel::componentComplete()
{
    m_complete = true;
    startWhenReady();
}

void ScopedViewModel::startWhenReady()
{
    if (m_complete && m_scope && !m_id.isEmpty())
        start();
}

} // namespace varnel
