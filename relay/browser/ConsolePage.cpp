#include "relay/browser/ConsolePage.h"

#include "relay/engine/EngineLog.h"

#include <QDesktopServices>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
// Left alone, the browser hands a clicked link of a scheme it does not know (a program's own
// scheme, say) straight to the desktop, past the check of mayOpenOutside. A pop-up's address still
// reaches the catcher page and that check.
void keepUnknownSchemesInside(QWebEnginePage& page) {
    page.settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}
} // namespace

ConsolePage::ConsolePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_openExternally([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    keepUnknownSchemesInside(*this);
}

ConsolePage::~ConsolePage() = default;

void ConsolePage::refuseDownload(QWebEngineDownloadRequest* request) {
    if (request == nullptr)
        return;
    qCInfo(lcEngine) << "download refused:" << request->url().toString();
    request->cancel();
}

void ConsolePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                           const QString&) {
    if (m_onConsoleMessage)
        m_onConsoleMessage(message);
}

QWebEnginePage* ConsolePage::createWindow(WebWindowType) {
    // Qt asks for a page before it knows the address; a catcher page takes the first navigation,
    // hands it to the desktop and cancels it, so nothing opens inside.
    return new ConsolePopupCatcher(
        profile(), [this](const QUrl& url) { openOutside(url); }, this);
}

bool ConsolePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

bool ConsolePage::mayOpenOutside(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

void ConsolePage::openOutside(const QUrl& url) {
    if (!mayOpenOutside(url)) {
        qCInfo(lcEngine) << "not opened outside:" << url.toString();
        return;
    }
    qCInfo(lcEngine) << "opening outside:" << url.toString();
    if (m_openExternally)
        m_openExternally(url);
}

ConsolePopupCatcher::ConsolePopupCatcher(QWebEngineProfile* profile, std::function<void(const QUrl&)> open,
                                         QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_open(std::move(open)) {
    // Unknown schemes stay allowed here: this page opens nothing itself, and what it catches goes
    // through the same check as every other address.
}

bool ConsolePopupCatcher::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    if (!m_done) {
        m_done = true;
        if (m_open)
            m_open(url);
        deleteLater();
    }
    return false;
}
