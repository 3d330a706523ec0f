/*
 * Records, as readable text, what an engine under test asks of its console host, and answers from
 * switches the test sets. Most overrides append one line to `trace`; WriteConsoleLog writes to
 * `log` instead, and the getters just return their switch. Each script run also lands in `scripts`
 * and `modes`. The notification overrides call `onCenter` after tracing, while the record still
 * exists. ExecuteJSAnswered goes through ExecuteJS and then either answers at once with
 * `pageAnswer` or keeps the handler in `heldAnswers`.
 */
#pragma once

#include "relay/engine/ConsoleHost.h"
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

// A console window for tests: every call is written to `trace` as one readable line, and the
// switches tell how the console's engine is set up.
class ConsoleHostFake : public ConsoleHost {
public:
    // One line per recorded call, in call order. The formats come from the overrides below, e.g.
    // "call <kind> [value] <class>" or "execute direct".
    QStringList trace;
    QStringList log; // "LABEL: text"
    // `scripts` and `modes` grow together in ExecuteJS, so entry i of each describes the same run.
    QStringList scripts;
    QList<TRunMode> modes;

    // When false, callNotificationCenter drops the call without a trace line, and
    // hasNotificationCenter reports no center.
    bool center = true;
    bool groupMessages = false;
    bool multi = false;
    bool connected = true;
    // Makes ExecuteJS throw ConsoleNotConnected before it records anything. ExecuteJSAnswered
    // throws with it, so its handler is neither answered nor held.
    bool executeThrows = false;
    // How the page answers a call that asks for an answer; none: the answer is held in
    // `heldAnswers` for the test to give (or to drop).
    std::optional<TPageAnswer> pageAnswer = TPageAnswer::Ran;
    // Handlers kept while `pageAnswer` is empty, in call order. Nothing here calls them, so the
    // test decides when each one runs, or whether it runs at all.
    QList<TPageAnswerHandler> heldAnswers;

    // Runs inside every notification, while its record is alive.
    std::function<void(TTypeHeader, const QString&, const TResponseRecord*)> onCenter;
    // Called after the "qr" trace line with the same record. It is passed by reference, so the
    // callback can change the record.
    std::function<void(TQrCodeClass&)> onQrCode;

    // Names the record's dynamic type by trying each known record class in turn, and the first
    // cast that succeeds wins. A null record gives "-" and a class not in the list gives "?".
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

    // Traces and forwards with empty text, because the direct path carries no value. Unlike
    // callNotificationCenter, it does not check `center`.
    void SendNotificationCenterDirect(TTypeHeader kind, const TResponseRecord* record) override {
        trace << QStringLiteral("notify %1 %2").arg(typeHeaderName(kind), recordClass(record));
        if (onCenter)
            onCenter(kind, QString(), record);
    }
    bool hasNotificationCenter() const override { return center; }
    void callNotificationCenter(TTypeHeader kind, const QString& value,
                                const TResponseRecord* record) override {
        // Without a center the call leaves no trace line and `onCenter` never runs.
        if (!center)
            return;
        trace << QStringLiteral("call %1 [%2] %3").arg(typeHeaderName(kind), value, recordClass(record));
        if (onCenter)
            onCenter(kind, value, record);
    }
    void OnErrorInternal(const QString& error, const QString& infoAdc) override {
        trace << QStringLiteral("error %1 [%2]").arg(error, infoAdc);
    }
    void raiseGetAllContactList(const TRetornoAllContacts& contacts) override {
        // Records only the number of FResult entries, e.g. "contacts 3".
        trace << QStringLiteral("contacts %1").arg(contacts.FResult.size());
    }
    void raiseGetInviteGroup(const QString& invite) override {
        trace << QStringLiteral("invite [%1]").arg(invite);
    }
    bool processGroupMessages() const override { return groupMessages; }
    bool multiDevice() const override { return multi; }
    void WriteConsoleLog(const QString& text, const QString& label) override {
        // Label first: label "CONSOLE" with text "x" gives "CONSOLE: x".
        log << label + QStringLiteral(": ") + text;
    }
    void hideQrWindow() override { trace << QStringLiteral("hideQr"); }
    void ProcessQrCode(TQrCodeClass& record) override {
        // The line tells only whether AQrCodeQuestion() was true ("new") or not.
        trace << QStringLiteral("qr %1").arg(record.FResult.AQrCodeQuestion() ? u"new"
                                                                              : u"same-or-undecoded");
        if (onQrCode)
            onQrCode(record);
    }
    void setTimerConnect(bool on) override {
        trace << QStringLiteral("timerConnect %1").arg(on ? u"on" : u"off");
    }
    void setTimerMonitoring(bool on) override {
        trace << QStringLiteral("timerMonitoring %1").arg(on ? u"on" : u"off");
    }
    void ClearBrowserEvents() override { trace << QStringLiteral("clearBrowserEvents"); }
    void setCanUpdate(bool on) override { trace << QStringLiteral("canUpdate %1").arg(on ? u"on" : u"off"); }
    void processPendingMessages() override { trace << QStringLiteral("processMessages"); }
    bool isConnected() const override { return connected; }
    void ExecuteJS(const QString& script, TRunMode mode) override {
        // The throw comes before anything is recorded, so a failed run leaves `scripts`, `modes`
        // and `trace` unchanged.
        if (executeThrows)
            throw ConsoleNotConnected();
        scripts << script;
        modes << mode;
        trace << QStringLiteral("execute %1").arg(mode == TRunMode::Direct ? u"direct" : u"deferred");
    }
    void ExecuteJSAnswered(const QString& script, TPageAnswerHandler answer) override {
        // Runs as a direct execute first, so the script shows in `scripts` and `trace` even when
        // the answer is held back.
        ExecuteJS(script, TRunMode::Direct);
        // With `pageAnswer` set, the handler runs synchronously inside this call, before it
        // returns.
        if (pageAnswer)
            answer(*pageAnswer);
        else
            heldAnswers.append(std::move(answer));
    }
};
