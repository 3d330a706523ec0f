#pragma once

#include <QString>

#include <functional>

// What the relay uses of the WhatsApp Web engine, and nothing more. The program adapts the real
// engine to it; tests put a fake in its place.
//
// Every call is made on the user-interface thread. The engine raises the events there too, and may
// run its own message loop while a call waits, so the relay's handlers tolerate being re-entered.
class RelayEngine {
public:
    virtual ~RelayEngine() = default;

    // True while the engine is connected to WhatsApp Web; never throws.
    virtual bool Auth() = 0;

    // Selects the QR code inside the console page (the engine's Ft_Http mode), then starts the
    // engine if needed (script, console, browser) and brings up the QR code. May throw.
    virtual void FormQrCodeStart() = 0;
    virtual bool FormQrCodeShowing() const = 0;
    // Brings the QR display up; may throw.
    virtual void showFormQrCode() = 0;

    // The account's own number as the engine formats it; set before onGetMyNumber.
    virtual QString MyNumber() const = 0;

    // How long Send and SendFile wait for the page to take a message.
    static constexpr int kSendTimeoutMs = 30000;

    // Sends a text and waits, the event loop running, until the page has taken it: true then.
    // False when the page did not take it within kSendTimeoutMs or cannot be reached (no session,
    // page frozen, program ending): nothing counts as sent, and the caller tries again later.
    // Throws (any std::exception) when the number cannot be made a WhatsApp id or the page refused
    // the message. Refusals that the engine reports only through its error event (an empty
    // text), which the relay ignores, return true.
    [[nodiscard]] virtual bool Send(const QString& phoneNumber, const QString& message,
                                    const QString& etapa) = 0;

    // Reads the file now and sends it as Send does a text. A missing or empty file is reported
    // through the error event and returns true (handed over); throws as Send does.
    [[nodiscard]] virtual bool SendFile(const QString& phoneNumber, const QString& fileName,
                                        const QString& message) = 0;

    // Logs the account out, so that the console shows a new QR code.
    virtual void Logtout() = 0;

    // Closes the console and the browser of the current session.
    virtual void Disconnect() = 0;

    // Ends the engine in order before the program quits, so that the browser writes its profile
    // (the login) to disk. Called once, also after Disconnect or a disconnection event; must
    // not ask the user anything.
    virtual void ShutDown() = 0;

    // The console window that hosts the browser; the relay shows, hides and captions it.
    virtual bool consoleExists() const = 0;
    virtual void showConsole() = 0;
    virtual void hideConsole() = 0;
    virtual void setConsoleCaption(const QString& caption) = 0;
    virtual void hideConsoleTopPanel() = 0;

    // Events the relay acts on. The relay also wants the engine to behave as if a handler were
    // set for OnGetAllContactList, OnAfterInjectJS, OnAfterInitialize, OnGetQrCode, OnGetChatList,
    // OnGetUnReadMessages, OnGetStatus, OnGetBatteryLevel, OnIsConnected, OnLowBattery,
    // OnGetCheckIsValidNumber, OnGetIsDelivered, OnUpdateJS and OnErroAndWarning (each doing
    // nothing): the adapter installs empty handlers for them.
    std::function<void()> onGetMyNumber;
    std::function<void()> onDisconnected;
    std::function<void()> onDisconnectedBrute;
};
