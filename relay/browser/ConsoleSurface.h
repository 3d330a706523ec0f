#pragma once

#include "relay/engine/EngineTypes.h"

class DevToolsSession;
class QImage;
class QObject;

// What the browser session asks of the window that shows it: a view over its page, the window's
// size and visibility at the steps of the session, and the QR window. The console window
// implements it; every call comes on the user-interface thread.
class ConsoleSurface {
public:
    virtual ~ConsoleSurface() = default;

    // ---- The browser's panel
    // Shows `page` in the window's browser panel and returns the panel (what the runtime knows as
    // its browser). `ownWindow`: the browser shows the page in a window of its own (diagnosis).
    virtual QObject* attachPage(DevToolsSession& page, bool ownWindow) = 0;
    // Takes the page away again; the page stays the session's.
    virtual void detachPage() = 0;
    virtual QObject* pageView() const = 0;
    // The page's zoom, 1.0 being the default.
    virtual void setPageZoom(double factor) = 0;

    // ---- The window
    // Connecting: the fixed connecting size, the browser's area enabled.
    virtual void showConnecting() = 0;
    // Logged in: the browser's area enabled, resizable again, at the connecting size.
    virtual void showLoggedIn() = 0;
    virtual void show() = 0;
    virtual void hideWindow() = 0;
    // Asks the window to close; granted only once the session allows it (CanClose).
    virtual void closeWindow() = 0;

    // ---- The QR window
    virtual bool qrWindowExists() const = 0;
    virtual bool qrWindowShowing() const = 0;
    virtual void showQrWindow(TFormQrCodeType type) = 0;
    virtual void hideQrWindow() = 0;
    // The QR window's capture timer.
    virtual void startQrCapture() = 0;
    virtual void stopQrCapture() = 0;
    // A captured code on view, or the placeholder in its place.
    virtual void showQrCode(const QImage& image) = 0;
    virtual void showQrPlaceholder() = 0;
    // From now on closing the QR window really closes it (the console is ending).
    virtual void releaseQrWindow() = 0;
};
