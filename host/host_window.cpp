#include "host_window.h"

#include <QCloseEvent>

HostWindow::HostWindow()
{
    setTitle(QStringLiteral("Varnel"));
    setGeometry(80, 60, 1280, 820);
    setMinimumSize(QSize(900, 600));
}

void HostWindow::setCloseRequestHandler(std::function<void()> handler)
{
    m_closeRequestHandler = std::move(handler);
}

void HostWindow::allowClose()
{
    m_closeAllowed = true;
    close();
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeAllowed || !m_closeRequestHandler) {
        QQuickWindow::closeEvent(event);
        return;
    }
    event->ignore();
    m_closeRequestHandler();
}
