#pragma once

#include "relay/engine/ConsoleRecordHandlers.h"
#include "relay/engine/EngineTypes.h"

#include <memory>

class CommandCatalogue;
class QObject;
class TChatList;

// Everything the engine asks of its console window. The real console hosts the browser; tests
// put a fake in its place, so the engine's rules can be checked without a browser. Every call
// comes on the user-interface thread, and most may let pending events run: the engine re-checks
// its state after each.
class EngineConsole {
public:
    virtual ~EngineConsole() = default;

    // The object that stands for the console as the sender of events (OnGetQrCode).
    virtual QObject* sender() = 0;

    // ---- Wiring, done once right after creation
    virtual void setNotificationCenter(TNotificationCenter center) = 0;
    // The engine's callbacks for the records the page answers with.
    virtual void subscribeRecords(ConsoleRecordHandlers records) = 0;
    virtual void setErrorInternal(TOnErroInternal relay) = 0;
    // Battery levels are asked for only while the engine has a low-battery handler.
    virtual void setMonitorLowBattry(bool on) = 0;

    // ---- Session
    // Creates the browser and waits for it; raises when it cannot be created.
    virtual void Connect() = 0;
    virtual bool isConnected() const = 0;
    virtual void StartQrCode(TFormQrCodeType type, bool viewForm) = 0;
    virtual void StopQrCode(TFormQrCodeType type) = 0;
    virtual void DisConnect() = 0;
    // Stops loading and the monitor, keeps the browser; announces Th_Abort.
    virtual void StopWebBrowser() = 0;
    virtual void ReloaderWeb() = 0;
    virtual void SetZoom(int value) = 0;

    // ---- The windows that present the QR code
    virtual bool isShowing() const = 0;
    virtual void show() = 0;
    // The console window as the relay shows it: hidden once connected, captioned with the account,
    // without the strip at its bottom (Pnl_Top).
    virtual void hide() = 0;
    virtual void setCaption(const QString& caption) = 0;
    virtual void hideTopPanel() = 0;
    virtual bool qrWindowExists() const = 0;
    virtual bool qrWindowShowing() const = 0;
    virtual void showQrWindow(TFormQrCodeType type) = 0;
    // Switches the QR window's capture timer off (the page has logged in).
    virtual void stopQrCapture() = 0;

    // ---- Shutdown
    // Posts the orderly shutdown (CONSOLE_FINALIZE); the console announces Th_Disconnecting,
    // Th_Disconnected, Th_Destroying and Th_Destroy through the notification center.
    virtual void postFinalize() = 0;
    // The forced path: waits for the browser processes to end ...
    virtual void startSentinel() = 0;
    // ... and destroys the browser's host window (CONSOLE_DESTROY_PARENT), which announces the end.
    virtual void postDestroyParent() = 0;

    // ---- Commands
    virtual CommandCatalogue& catalogue() = 0;
    // The last complete chat list, or none.
    virtual std::shared_ptr<const TChatList> ChatList() const = 0;
};
