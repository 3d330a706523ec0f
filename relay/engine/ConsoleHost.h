#pragma once

#include "relay/engine/PageText.h"
#include "relay/engine/TypeHeader.h"

#include <QString>

#include <functional>
#include <stdexcept>

class TResponseRecord;
class TRetornoAllContacts;
class TQrCodeClass;

// How a command text runs in the page: at once, or at the user-interface thread's next
// synchronisation point (the call returns before the script has run).
enum class TRunMode { Direct, Deferred };

// The page's answer to a call whose answer was asked for.
enum class TPageAnswer {
    Ran,     // the call ran; where it gives a promise, that promise resolved to something but false
    Refused, // the call (or its promise) gave false: the script did not take it
    NotRun,  // the call raised, its promise failed, or the page went away before it answered
};
using TPageAnswerHandler = std::function<void(TPageAnswer)>;

// Raised when a command is issued while the console has no connected browser: by the commands that
// check first and by the console's ExecuteJS. Nothing has reached the page.
class ConsoleNotConnected : public std::runtime_error {
public:
    ConsoleNotConnected()
        : std::runtime_error("Você não está conectado ao Servidor de serviço") {}
    static QString text() { return QStringLiteral("Você não está conectado ao Servidor de serviço"); }
};

// What the console's line protocol and command catalogue need from the console's browser session.
// The session implements it; tests implement it to see what a line or a command does.
// Every call comes on the user-interface thread, and most of them may let pending events run, so
// callers must expect to be re-entered.
class ConsoleHost {
public:
    virtual ~ConsoleHost() = default;

    // ---- The engine's notification center
    // SendNotificationCenterDirect: records the kind as the current header, calls the center with
    // an empty value when one is set, then lets pending events run once. `record` is lent for the
    // call only.
    virtual void SendNotificationCenterDirect(TTypeHeader kind, const TResponseRecord* record) = 0;
    virtual bool hasNotificationCenter() const = 0;
    // A direct call of the center with a value; does nothing when no center is set.
    virtual void callNotificationCenter(TTypeHeader kind, const QString& value,
                                        const TResponseRecord* record) = 0;
    // The engine's error relay (FOnErrorInternal, sender the console).
    virtual void OnErrorInternal(const QString& error, const QString& infoAdc) = 0;
    // Engine events that the console raises itself, bypassing the center.
    virtual void raiseGetAllContactList(const TRetornoAllContacts& contacts) = 0;
    virtual void raiseGetInviteGroup(const QString& invite) = 0;

    // ---- The engine's settings read by the console
    virtual bool processGroupMessages() const = 0; // Config.ProcessGroupMessages
    virtual bool multiDevice() const = 0;          // InjectJS.MultiDevice

    // ---- The engine's console log (only the label "CONSOLE" is written to the file)
    virtual void WriteConsoleLog(const QString& text, const QString& label) = 0;

    // ---- The QR window
    virtual void hideQrWindow() = 0;
    // Shows a captured code (or hides the window for links and image paths) and raises the
    // engine's OnGetQrCode. The record lives until the call returns.
    virtual void ProcessQrCode(TQrCodeClass& record) = 0;

    // ---- Timers and state of the console window
    virtual void setTimerConnect(bool on) = 0;    // FTimerConnect: script injection
    virtual void setTimerMonitoring(bool on) = 0; // FTimerMonitoring: the monitor tick
    virtual void ClearBrowserEvents() = 0;
    virtual void setCanUpdate(bool on) = 0; // FCanUpdate: inject the script again, after ten seconds
    // Lets the user-interface thread process its pending events once.
    virtual void processPendingMessages() = 0;

    // ---- The command channel
    virtual bool isConnected() const = 0; // FConectado
    // Runs `script` in the page's main frame ("about:blank", line 0). Raises ConsoleNotConnected
    // when no browser is connected.
    virtual void ExecuteJS(const QString& script, TRunMode mode) = 0;
    // Runs `script` at once, as ExecuteJS in Direct mode does, and calls `answer` once when the
    // page has answered. A host without a page to ask answers Ran as soon as the call is made.
    virtual void ExecuteJSAnswered(const QString& script, TPageAnswerHandler answer) {
        ExecuteJS(script, TRunMode::Direct);
        answer(TPageAnswer::Ran);
    }
    // Leaves `text` in the page under `key` for a command that takes it (PageText::takenBy). Here
    // in script pieces through ExecuteJS; a host whose browser can hand the page a file does so.
    virtual void passText(const QString& key, QStringView text) {
        for (const QString& script : PageText::inPieces(key, text))
            ExecuteJS(script, TRunMode::Direct);
    }
};
