#pragma once

#include "relay/browser/ConsoleOwner.h"
#include "relay/browser/ConsoleSession.h"
#include "relay/browser/ConsoleSurface.h"
#include "relay/browser/TFrmQRCode.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/EngineConsole.h"
#include "relay/engine/EngineTypes.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class Clock;
class CommandCatalogue;
class ConsoleScreen;
class Prompt;
class QFrame;
class QLabel;
class TCEFConfig;
class TChatList;

// The console window: shows the browser session (ConsoleSession) of WhatsApp Web live in its browser
// panel (drawn from the browser's frames; clicks, wheel and keys go to the page), the QR window
// and, in the engine's own mode, the strip at the bottom with its memory hint and restart. It is
// what the engine holds as its console and hands the session's work to the session. Closing only
// hides it until the session's shutdown chain has run; then the session announces Th_Destroy and,
// unless someone owns it (the engine holds it through EngineConsole), the window deletes itself.
class TFrmConsole : public QWidget, public EngineConsole, public ConsoleSurface {
    Q_OBJECT
public:
    TFrmConsole(Clock& clock, TCEFConfig& runtime, Prompt& prompt, QWidget* parent = nullptr);
    ~TFrmConsole() override;

    // The browser session the window shows.
    ConsoleSession& session() { return *m_session; }
    const ConsoleSession& session() const { return *m_session; }

    // ---- Properties (the session's, apart from the QR window)
    ConsoleOwner* OwnerForm() const { return m_session->OwnerForm(); }
    // Raises ConsoleError when the runtime is not ready or the owner's script is not ready.
    void SetOwnerForm(ConsoleOwner* value) { m_session->SetOwnerForm(value); }
    // Keeps `owner` for the console's life and makes it the OwnerForm.
    void adoptOwner(std::unique_ptr<ConsoleOwner> owner) { m_session->adoptOwner(std::move(owner)); }
    // Whether closing at the end of the shutdown deletes the console (true unless an owner holds it).
    void setDeleteOnClose(bool value) { m_deleteOnClose = value; }
    void setOnNotificationCenter(TNotificationCenter callback) {
        m_session->setOnNotificationCenter(std::move(callback));
    }
    void setOnErrorInternal(TOnErroInternal callback) { m_session->setOnErrorInternal(std::move(callback)); }
    bool MonitorLowBattry() const { return m_session->MonitorLowBattry(); }
    void setMonitorLowBattry(bool value) override { m_session->setMonitorLowBattry(value); }
    bool Conectado() const { return m_session->Conectado(); }
    TFrmQRCode* FormQrCode() const { return FrmQRCode; }
    std::shared_ptr<const TChatList> ChatList() const override { return m_session->ChatList(); }
    QFrame* Pnl_Top() const { return m_pnlTop; }
    QFrame* Pnl_Geral() const { return m_pnlGeral; }
    // The browser panel (CEFWindowParent1), drawing the page.
    ConsoleScreen* Chromium1() const { return m_screen; }
    QLabel* Lbl_Caption() const { return m_lblCaption; }
    QLabel* lbl_Versao() const { return m_lblVersao; }
    QLabel* Img_LogoEngine() const { return m_imgLogoEngine; }
    QLabel* Img_Brasil() const { return m_imgBrasil; }

    // ---- Reaching outside the program. The defaults start a program detached and end the
    // application; tests put observers in their place.
    void setStartProgram(std::function<bool(const QString& program)> start) {
        m_startProgram = std::move(start);
    }
    void setQuitApplication(std::function<void()> quit) { m_quitApplication = std::move(quit); }

    // The hint of lbl_Versao: four lines, memory in whole megabytes.
    static QString memoryHint(qint64 applicationBytes, qint64 totalBytes, qint64 availableBytes,
                              int loadPercent);
    // Pointing at lbl_Versao, Img_LogoEngine or Img_Brasil: the hint with the figures of the moment
    // (the program with its browser processes, and the machine).
    void UpdateMemoryHint();
    // Clicking Img_Brasil: starts the program's own executable, then ends this one. When the new
    // copy cannot be started this one keeps running, so the relay never simply disappears.
    void RestartProgram();

    // ---- The session's operations, as the engine and the relay call them
    void Connect() override { m_session->Connect(); }
    bool isConnected() const override { return m_session->isConnected(); }
    void DisConnect() override { m_session->DisConnect(); }
    void StopWebBrowser() override { m_session->StopWebBrowser(); }
    void ReloaderWeb() override { m_session->ReloaderWeb(); }
    void StartQrCode(TFormQrCodeType PQrCodeType, bool PViewForm) override {
        m_session->StartQrCode(PQrCodeType, PViewForm);
    }
    void StopQrCode(TFormQrCodeType PQrCodeType) override { m_session->StopQrCode(PQrCodeType); }
    void SetZoom(int Pvalue) override { m_session->SetZoom(Pvalue); }
    void postFinalize() override { m_session->postFinalize(); }
    void postDestroyParent() override { m_session->postDestroyParent(); }
    void ExecuteJS(const QString& script, TRunMode mode) { m_session->ExecuteJS(script, mode); }
    CommandCatalogue& catalogue() override { return m_session->commands(); }

    // ---- The rest of EngineConsole
    QObject* sender() override { return this; }
    void setNotificationCenter(TNotificationCenter center) override {
        setOnNotificationCenter(std::move(center));
    }
    void subscribeRecords(ConsoleRecordHandlers records) override {
        m_session->protocol().subscribe(std::move(records));
    }
    void setErrorInternal(TOnErroInternal relay) override { setOnErrorInternal(std::move(relay)); }
    bool isShowing() const override { return isVisible(); }
    void show() override { QWidget::show(); }
    void hide() override { QWidget::hide(); }
    void setCaption(const QString& caption) override { setWindowTitle(caption); }
    void hideTopPanel() override;
    bool qrWindowExists() const override { return !FrmQRCode.isNull(); }
    bool qrWindowShowing() const override;
    void showQrWindow(TFormQrCodeType type) override;
    void stopQrCapture() override;
    // The browser's processes end with its page; the close chain is what the engine waits for.
    void startSentinel() override {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // ---- ConsoleSurface
    QObject* attachPage(DevToolsSession& page, bool ownWindow) override;
    void detachPage() override;
    QObject* pageView() const override;
    void setPageZoom(double factor) override;
    void showConnecting() override;
    void showLoggedIn() override;
    void hideWindow() override { hide(); }
    void closeWindow() override { close(); }
    void hideQrWindow() override;
    void startQrCapture() override;
    void showQrCode(const QImage& image) override;
    void showQrPlaceholder() override;
    void releaseQrWindow() override;

    bool m_deleteOnClose = true;
    QPointer<TFrmQRCode> FrmQRCode; // child of the console

    QFrame* m_pnlGeral = nullptr; // children of the console
    QFrame* m_pnlTop = nullptr;
    QLabel* m_lblCaption = nullptr;
    QLabel* m_lblVersao = nullptr;
    QLabel* m_imgLogoEngine = nullptr;
    QLabel* m_imgBrasil = nullptr;
    std::function<bool(const QString&)> m_startProgram;
    std::function<void()> m_quitApplication;
    ConsoleScreen* m_screen = nullptr; // child of Pnl_Geral
    std::unique_ptr<ConsoleSession> m_session;
};
