#pragma once

#include "common/platform/NudgedWaits.h"
#include "relay/browser/ConsoleOwner.h"
#include "relay/browser/ConsolePage.h"
#include "relay/engine/ConsoleNotices.h"
#include "relay/engine/EngineTypes.h"
#include "relay/engine/PageChannel.h"
#include "relay/engine/TypeHeader.h"

#include <QEvent>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class Clock;
class CommandCatalogue;
class ConsoleRecovery;
class ConsoleProtocol;
struct ConsoleProtocolHandlers;
class ConsoleSurface;
class DevToolsSession;
class HeadlessBrowser;
class TCEFConfig;
class TChatList;
class TQrCodeClass;
class Timer;

// Waits at least `ms` milliseconds on the clock while the event loop keeps running; callers must
// expect other handlers to run meanwhile.
void SleepProcessing(Clock& clock, int ms);

// The console's browser session, apart from the window that shows it: the browser with the page of
// WhatsApp Web in the runtime's profile, driven over its debugging pipe; the commands into the page
// and the page's console lines back to the engine, the login detection, the script injection, the
// monitor, the QR capture, the orderly stop of the browser, and its recovery when the page or the
// browser crashes (a new browser on the same profile, the page loaded again, the login detected
// and the script injected afresh). Everything runs on the user-interface thread. The window owns
// the session and is its surface; the session deletes nothing of the window's own.
class ConsoleSession : public QObject, public PageChannel {
    Q_OBJECT
public:
    // The private messages of the shutdown chain, delivered as queued events.
    static const QEvent::Type CONSOLE_FINALIZE;       // orderly shutdown (the engine's Disconnect)
    static const QEvent::Type CONSOLE_DESTROY_PARENT; // browser host gone; may arrive twice

    // Browser start-up limits of Connect, in milliseconds.
    static constexpr int kCreateLimitMs = 15000;
    static constexpr int kCreateLimitMultiDeviceMs = 25000;

    // The page's address is WhatsAppWeb of enderecos.ini in the runtime's program folder.
    ConsoleSession(Clock& clock, TCEFConfig& runtime, ConsoleSurface& surface);
    ~ConsoleSession() override;

    // ---- Properties
    ConsoleOwner* OwnerForm() const { return FOwner; }
    // Raises ConsoleError when the runtime is not ready or the owner's script is not ready.
    void SetOwnerForm(ConsoleOwner* value);
    // Keeps `owner` for the session's life and makes it the OwnerForm.
    void adoptOwner(std::unique_ptr<ConsoleOwner> owner);
    void setOnNotificationCenter(TNotificationCenter callback) {
        m_notices.setOnNotificationCenter(std::move(callback));
    }
    void setOnErrorInternal(TOnErroInternal callback) { FOnErrorInternal = std::move(callback); }
    bool MonitorLowBattry() const { return FMonitorLowBattry; }
    void setMonitorLowBattry(bool value) { FMonitorLowBattry = value; }
    bool Conectado() const { return FConectado; }
    std::shared_ptr<const TChatList> ChatList() const;
    TTypeHeader HeaderAtual() const { return m_notices.HeaderAtual(); }
    int PaginaId() const { return LPaginaId; }
    int Zoom() const { return Fzoom; }
    bool CanClose() const { return FCanClose; }
    TFormQrCodeType FormType() const { return FFormType; }
    QString defaultUrl() const { return m_defaultUrl; }
    // The browser and its page while there is one (the page: while it is attached).
    HeadlessBrowser* browser() const { return m_browser.get(); }
    DevToolsSession* pageSession() const;
    // The page with what lives with it, while there is one.
    ConsolePage* page() const { return m_page.get(); }
    // Shortens ConsoleRecovery::kRecoveredLoginLimitMs (tests).
    void setRecoveredLoginLimit(int ms);
    // How often the browser was started again after a crash.
    int recoveries() const;

    // How the page hands an address to the desktop's browser; tests put an observer in its place.
    void setOpenExternally(std::function<void(const QUrl&)> open);

    // The command operations (one command text each, handed to ExecuteJS), the page's answers
    // and the announcements to the engine.
    CommandCatalogue& commands() { return *m_catalogue; }
    ConsoleProtocol& protocol() { return *m_protocol; }
    ConsoleNotices& notices() { return m_notices; }

    // ---- Lifecycle
    // Starts the browser and waits for it (15 s, 25 s with multi-device). On failure announces
    // Th_Disconnected and raises ConsoleError("Erro ao criar browser no CEF").
    void Connect();
    void DisConnect();
    void StopWebBrowser();
    void ReloaderWeb();
    void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm);
    void StopQrCode(TFormQrCodeType PQrCodeType);
    void StartMonitor(int Seconds);
    void StopMonitor();
    void SetZoom(int Pvalue);
    // Post the private messages (what the engine's Disconnect and forced shutdown do).
    void postFinalize();
    void postDestroyParent();
    // The end of the console: the QR window may close, the timers stop, Th_Destroy is announced.
    // Once only; the window calls it when it really closes, the session when it goes.
    void announceDestroy();

    // ---- The page channel
    // Raises ConsoleNotConnected when not connected; does nothing on a runtime error or without a
    // browser. Deferred: the call returns first, the text runs at the next turn of the event loop
    // if the session and its browser still exist.
    void ExecuteJS(const QString& script, TRunMode mode) override;
    void ExecuteJSAnswered(const QString& script, TPageAnswerHandler answer) override;
    // As ExecuteJS, but the text goes to the page as a file the page reads (PageTextFiles).
    void passText(const QString& key, QStringView text) override;
    // Texts handed over as files that the page is not done with.
    int textFilesWaiting() const { return m_page ? m_page->textFilesWaiting() : 0; }
    void ExecuteJS(const QString& PScript, bool PDirect, const QString& Purl = QStringLiteral("about:blank"),
                   int pStartline = 0);
    // At once, without checks (injection and StartMonitor only).
    void ExecuteScriptNow(const QString& PScript, const QString& Purl = QStringLiteral("about:blank"),
                          int pStartline = 0);
    bool isConnected() const override { return FConectado; }
    void SleepProcessing(int ms);

    // ---- QR code
    void CaptureQrCode();
    void CaptureQrCodeWeb();
    // Shows a captured code (or hides the window for links and image paths) and raises the
    // engine's OnGetQrCode. The record lives until the call returns.
    void ProcessQrCode(TQrCodeClass& record);
    // The user confirmed closing the QR window.
    void FrmQRCodeClosed();

    // ---- Ticks (public so that tests can drive them on a manual clock)
    void injectionTick();
    void monitorTick();
    void captureTick();
    bool BatteryCheckDue();

    // Detaches the page's events from the session (the shutdown, a logout seen by the script).
    void ClearBrowserEvents();

    // The keep-alive clicker run on every title change.
    static QString keepAliveScript();
    // The text of a console call as the page's console shows it (the call's arguments, by a blank).
    static QString consoleText(const QJsonObject& consoleApiCalled);
    // Only web and mail addresses go to the desktop: links in the page come from any sender, and the
    // desktop would open a local file or a program's own scheme with whatever handles it.
    static bool mayOpenOutside(const QUrl& url);

protected:
    bool event(QEvent* e) override;

private:
    void Chromium1TitleChange(const QString& title);
    void documentStarted();
    void Chromium1AfterCreated();
    void Chromium1Close();
    void attachBrowserEvents();
    void createBrowser();
    void startBrowser();
    void onBrowserReady(HeadlessBrowser* browser);
    void onBrowserFailed(HeadlessBrowser* browser, const QString& why);
    void onBrowserCrashed(HeadlessBrowser* browser, const QString& why);
    void onBrowserClosed(HeadlessBrowser* browser);
    void dropBrowser();
    void dropPage();
    void recover();
    void loginNotRecovered();
    bool destroyBrowser();
    void onFinalize();
    void onDestroyParent();
    void announceEnd(bool first);
    // Waits, the event loop running, until `done` holds or `limitMs` have passed; false when the
    // limit came first or this session went meanwhile. `done` is asked again whenever the browser
    // or the shutdown chain moves on (nudge()).
    bool waitFor(const std::function<bool()>& done, int limitMs);
    void nudge();
    void runInPage(const QString& script);
    void openOutside(const QUrl& url);
    void pageCall(const QString& method, const QJsonObject& params = {});
    ConsoleProtocolHandlers protocolHandlers();

    Clock& m_clock;
    TCEFConfig& m_runtime;
    ConsoleSurface& m_surface;
    QString m_defaultUrl;

    ConsoleOwner* FOwner = nullptr;
    std::unique_ptr<ConsoleOwner> m_adoptedOwner;
    bool m_destroyAnnounced = false;
    bool FConectado = false;
    int LPaginaId = 0;
    bool FCanClose = false;
    bool FCanUpdate = false;
    int Fzoom = 1;
    std::unique_ptr<Timer> FTimerConnect;
    std::unique_ptr<Timer> FTimerMonitoring;
    int FCountBattery = 0;
    int FCountBatteryMax = 18;
    bool FMonitorLowBattry = false;
    TFormQrCodeType FFormType = TFormQrCodeType::Ft_Http;
    TOnErroInternal FOnErrorInternal;
    ConsoleNotices m_notices;

    std::unique_ptr<CommandCatalogue> m_catalogue;
    std::unique_ptr<ConsoleProtocol> m_protocol;

    std::function<void(const QUrl&)> m_openExternally;
    // The browser of this session; one that is closing is kept apart until its process has ended,
    // and the next one starts only then (they share the profile).
    std::unique_ptr<HeadlessBrowser> m_browser;
    std::unique_ptr<HeadlessBrowser> m_closing;
    // The browser's page while it is attached.
    std::unique_ptr<ConsolePage> m_page;
    bool m_browserInitialised = false;
    bool m_startAfterClose = false;
    bool m_announceAfterClose = false;
    bool m_parentDestroyed = false;
    bool m_eventsAttached = false;
    // The page has loaded a document before: the next one is a reload.
    bool m_documentLoaded = false;
    // When a crashed browser is started again, and when the session gives up on it.
    std::unique_ptr<ConsoleRecovery> m_recovery;
    // Why the last browser did not start or ended, for the program when the session gives up.
    QString m_browserTrouble;
    NudgedWaits m_waits;
};
