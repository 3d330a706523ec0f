#pragma once

#include "relay/engine/ConsoleNotices.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/PageChannel.h"

#include <QString>

// A console that takes everything and does nothing but count: benchmarks measure the protocol and
// the command texts alone, fuzz harnesses check what reached it. It keeps the last script, as the
// browser would hold it, and the last log label.
class CountingConsole : public PageChannel {
public:
    int notifications = 0; // notification-centre calls and records that reached the engine
    int calls = 0;         // those, errors and QR codes
    QString lastLabel;
    QString lastScript;

    ConsoleNotices notices{nullptr};

    CountingConsole() {
        notices.setOnNotificationCenter(
            [this](TTypeHeader, const QString&, const TResponseRecord*) { notified(); });
    }

    ConsoleProtocolHandlers handlers() {
        ConsoleProtocolHandlers h;
        h.WriteConsoleLog = [this](const QString&, const QString& label) { lastLabel = label; };
        h.OnErrorInternal = [this](const QString&, const QString&) { ++calls; };
        h.ProcessQrCode = [this](TQrCodeClass&) { ++calls; };
        return h;
    }

    ConsoleRecordHandlers records() {
        ConsoleRecordHandlers r;
        r.chatList = counted(r.chatList);
        r.unreadMessages = counted(r.unreadMessages);
        r.groupContacts = counted(r.groupContacts);
        r.allGroups = counted(r.allGroups);
        r.groupAdmins = counted(r.groupAdmins);
        r.me = counted(r.me);
        r.checkedNumber = counted(r.checkedNumber);
        r.incomingCall = counted(r.incomingCall);
        r.validNumber = counted(r.validNumber);
        r.connectedState = counted(r.connectedState);
        r.profilePicThumb = counted(r.profilePicThumb);
        r.allContacts = [this](const TRetornoAllContacts&) { ++calls; };
        r.inviteLink = [this](const QString&) { ++calls; };
        return r;
    }

    bool isConnected() const override { return true; }
    void ExecuteJS(const QString& script, TRunMode) override { lastScript = script; }

private:
    void notified() {
        ++notifications;
        ++calls;
    }
    template <class Record>
    std::function<void(const Record&)> counted(const std::function<void(const Record&)>&) {
        return [this](const Record&) { notified(); };
    }
};
