#pragma once

#include "relay/engine/ConsoleHost.h"

#include <QString>

// A console that takes everything and does nothing, so that a benchmark measures the protocol and
// the command texts alone. It keeps the last script, as the browser would hold it.
class NullConsoleHost : public ConsoleHost {
public:
    QString lastScript;
    int notifications = 0;

    void SendNotificationCenterDirect(TTypeHeader, const TResponseRecord*) override { ++notifications; }
    bool hasNotificationCenter() const override { return true; }
    void callNotificationCenter(TTypeHeader, const QString&, const TResponseRecord*) override {
        ++notifications;
    }
    void OnErrorInternal(const QString&, const QString&) override {}
    void raiseGetAllContactList(const TRetornoAllContacts&) override {}
    void raiseGetInviteGroup(const QString&) override {}
    bool processGroupMessages() const override { return false; }
    bool multiDevice() const override { return false; }
    void WriteConsoleLog(const QString&, const QString&) override {}
    void hideQrWindow() override {}
    void ProcessQrCode(TQrCodeClass&) override {}
    void setTimerConnect(bool) override {}
    void setTimerMonitoring(bool) override {}
    void ClearBrowserEvents() override {}
    void setCanUpdate(bool) override {}
    void processPendingMessages() override {}
    bool isConnected() const override { return true; }
    void ExecuteJS(const QString& script, TRunMode) override { lastScript = script; }
};
