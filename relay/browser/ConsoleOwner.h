#pragma once

#include <QString>

#include <stdexcept>

class SessionState;
class TResultQRCodeClass;

// An error the console raises to its caller with the user's text ("Erro ao criar browser no CEF",
// "OnGetQrCode não foi definido", the missing runtime on SetOwnerForm).
class ConsoleError : public std::runtime_error {
public:
    explicit ConsoleError(const QString& text)
        : std::runtime_error(text.toStdString())
        , m_text(text) {}
    const QString& text() const noexcept { return m_text; }

private:
    QString m_text;
};

// What the console needs from the engine that owns it (OwnerForm). The engine implements it.
class ConsoleOwner {
public:
    virtual ~ConsoleOwner() = default;
    // Status is Server_Connected or Inject_Initialized: the script may be injected.
    virtual bool injectionAllowed() const = 0;
    // Status is Inject_Initialized: the monitor tick sends its requests.
    virtual bool authenticated() const = 0;
    virtual int configZoom() const = 0;     // Config.Zoom
    virtual int secondsMonitor() const = 0; // Config.SecondsMonitor
    virtual bool processGroupMessages() const = 0;
    virtual bool multiDevice() const = 0;   // InjectJS.MultiDevice: 25 s browser start-up limit
    virtual bool scriptReady() const = 0;   // InjectJS.Ready
    virtual QString scriptText() const = 0; // InjectJS.JSScript, lines joined with "\n"
    virtual void afterInjectJS() = 0;       // raises OnAfterInjectJS when assigned
    virtual bool hasGetQrCodeHandler() const = 0;
    // Raises OnGetQrCode (sender the console); the record lives until the call returns.
    virtual void raiseGetQrCode(TResultQRCodeClass& result) = 0;
    // The session's state; the console marks it Recovering while it brings a crashed browser back.
    virtual SessionState& session() = 0;
};
