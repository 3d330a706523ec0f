#pragma once

#include "common/platform/WakeSignal.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

// What the page made of one message.
enum class PageOutcome {
    Taken,    // the page took it
    NotTaken, // it never ran in the page, or its attachment could not be read
    Refused,  // the page answered that it did not take it
};

// One delivery report of the page: the message's id, its contact (an id, or a message id that
// names the contact), its acknowledgement (-1 failed, 1 server, 2 delivered, 3 read, 4 played) and
// its body as the page keeps it (a text, or a file's name).
struct DeliveryReport {
    QString id;
    QString contact;
    int status = 0;
    QString body;
};

// The answer to one send, shared with the engine: empty while the page may still be running the
// call, filled in once when the page answers.
class SendAnswer {
public:
    SendAnswer()
        : m_state(std::make_shared<State>()) {}
    static SendAnswer of(PageOutcome outcome) {
        SendAnswer answer;
        answer.give(outcome);
        return answer;
    }

    std::optional<PageOutcome> outcome() const { return m_state->outcome; }
    bool pending() const { return !m_state->outcome.has_value(); }
    // The first answer counts; later ones are ignored.
    void give(PageOutcome outcome) const {
        if (m_state->outcome)
            return;
        m_state->outcome = outcome;
        m_state->answered.wake();
    }
    // Raised when the answer comes: what waits for it (Clock::waitUntil) ends there.
    WakeSignal& answered() const { return m_state->answered; }

private:
    struct State {
        std::optional<PageOutcome> outcome;
        WakeSignal answered;
    };
    std::shared_ptr<State> m_state;
};

// A message the page reports as unread.
struct UnreadMessage {
    QString id;   // the message's id
    QString from; // the sender's WhatsApp id ("5511912345678@c.us")
    QString body; // the text; empty for anything but a text
    bool fromMe = false;
    bool group = false; // said in a group rather than in a chat with one contact
};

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
    // True while the engine brings a crashed browser back with the kept login: the session is not
    // connected meanwhile, and the page would answer nothing. onReconnecting follows each change;
    // the end of a recovery that worked is followed by onGetMyNumber. Never throws.
    virtual bool reconnecting() const = 0;

    // Selects the QR code inside the console page (the engine's Ft_Http mode), then starts the
    // engine if needed (script, console, browser) and brings up the QR code. May throw.
    virtual void FormQrCodeStart() = 0;
    virtual bool FormQrCodeShowing() const = 0;
    // Brings the QR display up; may throw.
    virtual void showFormQrCode() = 0;

    // The account's own number as the engine formats it; set before onGetMyNumber.
    virtual QString MyNumber() const = 0;

    // How long Send waits for the page to answer; SendFile waits longer for a larger file.
    static constexpr int kSendTimeoutMs = 30000;
    // The page uploads an attachment before it answers: each this many bytes add a second.
    static constexpr qint64 kBytesPerExtraSecond = 100 * 1024;
    static int sendFileTimeoutMs(qint64 fileSize) {
        const qint64 extra = std::max<qint64>(0, fileSize) / kBytesPerExtraSecond * 1000;
        return static_cast<int>(std::min<qint64>(kSendTimeoutMs + extra, 30 * 60 * 1000));
    }

    // Sends a text and waits, the event loop running, for the page's answer. The answer says
    // Taken, NotTaken (it never ran in the page or the page cannot be reached: nothing counts as
    // sent, and the caller tries again later) or Refused (the page answered that it did not take
    // it). When the page has not answered within kSendTimeoutMs the call may still be running:
    // the answer is then pending and is filled in when the page answers, however late.
    // Throws (any std::exception) when the number cannot be made a WhatsApp id; nothing was sent.
    // Refusals that the engine reports only through its error event (an empty text), which the
    // relay ignores, answer Taken.
    [[nodiscard]] virtual SendAnswer Send(const QString& phoneNumber, const QString& message,
                                          const QString& etapa) = 0;

    // Reads the file now and sends it as Send does a text, waiting sendFileTimeoutMs. A file
    // that is missing, empty or cannot be read answers NotTaken: the attachment did not go.
    [[nodiscard]] virtual SendAnswer SendFile(const QString& phoneNumber, const QString& fileName,
                                              const QString& message) = 0;

    // Asks the page for the unread messages, leaving them unread (the shop's phone still shows
    // them as new). The answer comes later through onUnreadMessages, as do the new arrivals that the
    // page reports by itself; a page that cannot be asked answers nothing. Never throws.
    virtual void GetUnReadMessages() = 0;
    // Asks the page which account WhatsApp knows under the id `id` (country code, number, "@c.us").
    // The answer comes through onNumberChecked, with the id asked, or never (not connected, no
    // answer). Unless the engine says otherwise, a page that knows every number answers at once.
    virtual void NewCheckIsValidNumber(const QString& id) {
        if (onNumberChecked)
            onNumberChecked(id, true);
    }
    // Asks the page for the delivery reports that came since it was last asked; each comes through
    // onDeliveryReport.
    virtual void CheckDelivered() {}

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
    // OnGetStatus, OnGetBatteryLevel, OnIsConnected, OnLowBattery,
    // OnGetCheckIsValidNumber, OnGetIsDelivered, OnUpdateJS and OnErroAndWarning (each doing
    // nothing): the adapter installs empty handlers for them.
    std::function<void()> onGetMyNumber;
    // Unread messages, from GetUnReadMessages or reported by the page; the same message may come
    // again. Raised from inside the page's console callback: no handler may wait there.
    std::function<void(const QList<UnreadMessage>& messages)> onUnreadMessages;
    std::function<void(const QString& id, bool valid)> onNumberChecked;
    std::function<void(const DeliveryReport& report)> onDeliveryReport;
    std::function<void()> onReconnecting;
    std::function<void()> onDisconnected;
    std::function<void()> onDisconnectedBrute;
    // The browser cannot run (it did not start, or could not be brought back), and why.
    std::function<void(const QString& reason)> onBrowserCannotStart;
};
