#pragma once

#include "relay/engine/ConsoleHost.h"

#include <QString>

// A console that takes everything and does nothing but count: benchmarks measure the protocol and
// the command texts alone, fuzz harnesses check what reached it. It keeps the last script, as the
// browser would hold it, and the last log label.
class CountingConsoleHost : public ConsoleHost {
public:
    int notifications = 0; // notification-centre calls
    int calls = 0;         // those, errors, contact lists, invites and QR codes
    QString lastLabel;
    QString lastScript;

    void SendNotificationCenterDirect(TTypeHeader, const TResponseRecord*) override { notified(); }
    bool hasNotificationCenter() const override { return true; }
    void callNotificationCenter(TTypeHeader, const QString&, const TResponseRecord*) override { notified(); }
    void OnErrorInternal(const QString&, const QString&) override { ++calls; }
    void raiseGetAllContactList(const TRetornoAllContacts&) override { ++calls; }
    void raiseGetInviteGroup(const QString&) override { ++calls; }
    bool processGroupMessages() const override { return false; }
    bool multiDevice() const override { return false; }
    void WriteConsoleLog(const QString&, const QString& label) override { lastLabel = label; }
    void hideQrWindow() override {}
    void ProcessQrCode(TQrCodeClass&) override { ++calls; }
    void setTimerConnect(bool) override {}
    void setTimerMonitoring(bool) override {}
    void ClearBrowserEvents() override {}
    void setCanUpdate(bool) override {}
    void processPendingMessages() override {}
    bool isConnected() const override { return true; }
    void ExecuteJS(const QString& script, TRunMode) override { lastScript = script; }

private:
    void notified() {
        ++notifications;
        ++calls;
    }
};
