#pragma once

#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

// The page of the console's browser. Console lines go to one callback, byte for byte; whatever the
// page tries to open in a new tab or window goes to the desktop's browser instead and never opens
// inside; downloads are refused.
class ConsolePage : public QWebEnginePage {
    Q_OBJECT
public:
    ConsolePage(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~ConsolePage() override;

    void setOnConsoleMessage(std::function<void(const QString&)> callback) {
        m_onConsoleMessage = std::move(callback);
    }
    // How an address is handed to the desktop; QDesktopServices::openUrl unless replaced (tests).
    void setOpenExternally(std::function<void(const QUrl&)> callback) {
        m_openExternally = std::move(callback);
    }

    // Every download of the console's profile is refused.
    static void refuseDownload(QWebEngineDownloadRequest* request);
    // Only web and mail addresses go to the desktop. Links in the page come from any sender, and the
    // desktop would open a local file or a program's own scheme with whatever handles it.
    static bool mayOpenOutside(const QUrl& url);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    void openOutside(const QUrl& url);

    std::function<void(const QString&)> m_onConsoleMessage;
    std::function<void(const QUrl&)> m_openExternally;
};

// A page that exists only to catch the address of a new window: the first navigation it is asked
// for is opened outside and cancelled, and the page then deletes itself. A window that never
// navigates goes with its parent page.
class ConsolePopupCatcher : public QWebEnginePage {
    Q_OBJECT
public:
    ConsolePopupCatcher(QWebEngineProfile* profile, std::function<void(const QUrl&)> open, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    std::function<void(const QUrl&)> m_open;
    bool m_done = false;
};
