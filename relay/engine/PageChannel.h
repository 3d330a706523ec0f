#pragma once

#include "relay/engine/PageText.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <stdexcept>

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

// The way into the page: whether one is there and script texts run in it. The console's browser
// session implements it; the command catalogue sends through it; tests put fakes in its place.
// Calls come on the user-interface thread and may let pending events run.
class PageChannel {
public:
    virtual ~PageChannel() = default;

    virtual bool isConnected() const = 0; // FConectado
    // Runs `script` in the page's main frame ("about:blank", line 0). Raises ConsoleNotConnected
    // when no browser is connected.
    virtual void ExecuteJS(const QString& script, TRunMode mode) = 0;
    // Runs `script` at once, as ExecuteJS in Direct mode does, and calls `answer` once when the
    // page has answered. A channel without a page to ask answers Ran as soon as the call is made.
    virtual void ExecuteJSAnswered(const QString& script, TPageAnswerHandler answer) {
        ExecuteJS(script, TRunMode::Direct);
        answer(TPageAnswer::Ran);
    }
    // Leaves `text` in the page under `key` for a command that takes it (PageText::takenBy). Here
    // in script pieces through ExecuteJS; a channel whose browser can hand the page a file does so.
    virtual void passText(const QString& key, QStringView text) {
        for (const QString& script : PageText::inPieces(key, text))
            ExecuteJS(script, TRunMode::Direct);
    }
};
