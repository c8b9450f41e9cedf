#pragma once
// The top-level window of the program: titled, placed and limited in size as the app expects,
// invisible until the app has drawn its first frame, and asking the app before it closes.

#include <QQuickWindow>

#include <functional>

class HostWindow : public QQuickWindow
{
    Q_OBJECT
public:
    HostWindow();

    // Called when the user asks to close; the window is hidden then, and ends with the
    // application when allowClose() is called.
    void setCloseRequestHandler(std::function<void()> handler);
    // Closes the window for good and ends the event loop (the app's answer to a close request).
    void allowClose();
    // Maps the window, but fully transparent until its first frame is on screen.
    void showOnFirstFrame();
    [[nodiscard]] bool firstFrameDrawn() const { return m_firstFrameDrawn; }

Q_SIGNALS:
    // The window could not draw at all: the program cannot start.
    void cannotDraw(const QString &message);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_closeRequestHandler;
    bool m_closeAllowed = false;
    bool m_firstFrameDrawn = false;
};
