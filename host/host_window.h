#pragma once
// The top-level window of the program. It asks the app before it closes.

#include <QQuickWindow>

#include <functional>

class HostWindow : public QQuickWindow
{
    Q_OBJECT
public:
    HostWindow();

    // Called when the user asks to close; the window stays open until allowClose() is called.
    void setCloseRequestHandler(std::function<void()> handler);
    // Closes the window for good (the app's answer to a close request).
    void allowClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_closeRequestHandler;
    bool m_closeAllowed = false;
};
