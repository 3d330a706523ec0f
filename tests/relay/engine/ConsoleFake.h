#pragma once

#include "relay/engine/ConsoleNotices.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/PageChannel.h"
#include "relay/engine/ResponseRecords.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// The console's side of the page channel, the protocol and the engine's callbacks for tests: every
// call is written to `trace` as one readable line ("notify <kind> <record>" when the kind was
// announced, "call <kind> [<value>] <record>" when it was passed straight on), and the switches
// tell how the console's engine is set up.
class ConsoleFake : public PageChannel {
public:
    QStringList trace;
    QStringList log; // "LABEL: text"
    QStringList scripts;
    QList<TRunMode> modes;

    bool groupMessages = false;
    bool multi = false;
    bool connected = true;
    bool executeThrows = false;
    // Whether letting pending events run is written to the trace.
    bool tracePending = false;
    // How the page answers a call that asks for an answer; none: the answer is held in
    // `heldAnswers` for the test to give (or to drop).
    std::optional<TPageAnswer> pageAnswer = TPageAnswer::Ran;
    QList<TPageAnswerHandler> heldAnswers;

    // Runs inside every notification and every record callback, while its record is alive.
    std::function<void(TTypeHeader, const QString&, const TResponseRecord*)> onCenter;
    std::function<void(TQrCodeClass&)> onQrCode;

    ConsoleNotices notices{[this] {
        if (tracePending)
            trace << QStringLiteral("processMessages");
    }};

    ConsoleFake() { setCenter(true); }

    // With a center (the default) or without one.
    void setCenter(bool on) {
        notices.setOnNotificationCenter(
            on ? TNotificationCenter([this](TTypeHeader kind, const QString& value,
                                            const TResponseRecord* record) { seen(kind, value, record); })
               : TNotificationCenter());
    }

    static QString recordClass(const TResponseRecord* record) {
        if (!record)
            return QStringLiteral("-");
        if (dynamic_cast<const TChatList*>(record))
            return QStringLiteral("TChatList");
        if (dynamic_cast<const TRetornoAllContacts*>(record))
            return QStringLiteral("TRetornoAllContacts");
        if (dynamic_cast<const TClassAllGroupContacts*>(record))
            return QStringLiteral("TClassAllGroupContacts");
        if (dynamic_cast<const TResponseMyNumber*>(record))
            return QStringLiteral("TResponseMyNumber");
        if (dynamic_cast<const TResponseIsDelivered*>(record))
            return QStringLiteral("TResponseIsDelivered");
        if (dynamic_cast<const TResponseCheckIsValidNumber*>(record))
            return QStringLiteral("TResponseCheckIsValidNumber");
        if (dynamic_cast<const TResponseCheckIsConnected*>(record))
            return QStringLiteral("TResponseCheckIsConnected");
        if (dynamic_cast<const TResponseGetProfilePicThumb*>(record))
            return QStringLiteral("TResponseGetProfilePicThumb");
        if (dynamic_cast<const TRetornoAllGroups*>(record))
            return QStringLiteral("TRetornoAllGroups");
        if (dynamic_cast<const TRetornoAllGroupAdmins*>(record))
            return QStringLiteral("TRetornoAllGroupAdmins");
        if (dynamic_cast<const TResponseStatusMessage*>(record))
            return QStringLiteral("TResponseStatusMessage");
        if (dynamic_cast<const TGetMeClass*>(record))
            return QStringLiteral("TGetMeClass");
        if (dynamic_cast<const TReturnCheckNumber*>(record))
            return QStringLiteral("TReturnCheckNumber");
        if (dynamic_cast<const TResponseWhatsappVersion*>(record))
            return QStringLiteral("TResponseWhatsappVersion");
        if (dynamic_cast<const TReturnIncomingCall*>(record))
            return QStringLiteral("TReturnIncomingCall");
        return QStringLiteral("?");
    }

    // What the page's lines change in the console.
    ConsoleProtocolHandlers handlers() {
        ConsoleProtocolHandlers h;
        h.WriteConsoleLog = [this](const QString& text, const QString& label) {
            log << label + QStringLiteral(": ") + text;
        };
        h.OnErrorInternal = [this](const QString& error, const QString& infoAdc) {
            trace << QStringLiteral("error %1 [%2]").arg(error, infoAdc);
        };
        h.processGroupMessages = [this] { return groupMessages; };
        h.multiDevice = [this] { return multi; };
        h.hideQrWindow = [this] { trace << QStringLiteral("hideQr"); };
        h.ProcessQrCode = [this](TQrCodeClass& record) {
            trace << QStringLiteral("qr %1").arg(record.FResult.AQrCodeQuestion() ? u"new"
                                                                                  : u"same-or-undecoded");
            if (onQrCode)
                onQrCode(record);
        };
        h.setTimerConnect = [this](bool on) {
            trace << QStringLiteral("timerConnect %1").arg(on ? u"on" : u"off");
        };
        h.setTimerMonitoring = [this](bool on) {
            trace << QStringLiteral("timerMonitoring %1").arg(on ? u"on" : u"off");
        };
        h.ClearBrowserEvents = [this] { trace << QStringLiteral("clearBrowserEvents"); };
        h.setCanUpdate = [this](bool on) {
            trace << QStringLiteral("canUpdate %1").arg(on ? u"on" : u"off");
        };
        return h;
    }

    // The engine's callbacks, each written to the trace with its kind.
    ConsoleRecordHandlers records() {
        using T = TTypeHeader;
        ConsoleRecordHandlers r;
        r.chatList = record(T::Th_GetAllChats, r.chatList);
        r.unreadMessages = record(T::Th_GetUnreadMessages, r.unreadMessages);
        r.groupContacts = record(T::Th_GetAllGroupContacts, r.groupContacts);
        r.allGroups = record(T::Th_getAllGroups, r.allGroups);
        r.groupAdmins = record(T::Th_getAllGroupAdmins, r.groupAdmins);
        r.me = record(T::Th_GetMe, r.me);
        r.checkedNumber = record(T::Th_NewCheckIsValidNumber, r.checkedNumber);
        r.incomingCall = record(T::Th_GetIncomingCall, r.incomingCall);
        r.validNumber = record(T::Th_GetCheckIsValidNumber, r.validNumber);
        r.connectedState = record(T::Th_GetCheckIsConnected, r.connectedState);
        r.profilePicThumb = record(T::Th_GetProfilePicThumb, r.profilePicThumb);
        r.allContacts = [this](const TRetornoAllContacts& contacts) {
            trace << QStringLiteral("contacts %1").arg(contacts.FResult.size());
        };
        r.inviteLink = [this](const QString& invite) { trace << QStringLiteral("invite [%1]").arg(invite); };
        return r;
    }

    bool isConnected() const override { return connected; }
    void ExecuteJS(const QString& script, TRunMode mode) override {
        if (executeThrows)
            throw ConsoleNotConnected();
        scripts << script;
        modes << mode;
        trace << QStringLiteral("execute %1").arg(mode == TRunMode::Direct ? u"direct" : u"deferred");
    }
    void ExecuteJSAnswered(const QString& script, TPageAnswerHandler answer) override {
        ExecuteJS(script, TRunMode::Direct);
        if (pageAnswer)
            answer(*pageAnswer);
        else
            heldAnswers.append(std::move(answer));
    }

private:
    // A kind counts as announced when it is the notices' current header and carries no value.
    void seen(TTypeHeader kind, const QString& value, const TResponseRecord* record) {
        if (notices.HeaderAtual() == kind && value.isEmpty())
            trace << QStringLiteral("notify %1 %2").arg(typeHeaderName(kind), recordClass(record));
        else
            trace << QStringLiteral("call %1 [%2] %3").arg(typeHeaderName(kind), value, recordClass(record));
        if (onCenter)
            onCenter(kind, value, record);
    }

    template <class Record>
    std::function<void(const Record&)> record(TTypeHeader kind, const std::function<void(const Record&)>&) {
        return [this, kind](const Record& r) { seen(kind, QString(), &r); };
    }
};
