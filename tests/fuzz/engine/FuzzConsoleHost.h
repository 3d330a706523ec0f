/*
 * Provides a ConsoleHost for fuzz harnesses. Callbacks that deliver results, errors, contacts,
 * invites or QR codes add one to calls. WriteConsoleLog keeps only the label and ExecuteJS only
 * the script. The remaining hooks do nothing or return fixed answers: a notification center is
 * present, the host is connected, and group messages and multi-device are off.
 */
#pragma once

#include "relay/engine/ConsoleHost.h"

#include <QString>

// A console for the harnesses: it counts what reaches it and keeps the last script and log label.
class FuzzConsoleHost : public ConsoleHost {
public:
    // Not reset between inputs; a harness must use a fresh host per run.
    int calls = 0;
    QString lastLabel;
    QString lastScript;

    void SendNotificationCenterDirect(TTypeHeader, const TResponseRecord*) override { ++calls; }
    bool hasNotificationCenter() const override { return true; }
    void callNotificationCenter(TTypeHeader, const QString&, const TResponseRecord*) override { ++calls; }
    void OnErrorInternal(const QString&, const QString&) override { ++calls; }
    void raiseGetAllContactList(const TRetornoAllContacts&) override { ++calls; }
    void raiseGetInviteGroup(const QString&) override { ++calls; }
    bool processGroupMessages() const override { return false; }
    bool multiDevice() const override { return false; }
    // The logged text is dropped, and each call overwrites the previous label.
    void WriteConsoleLog(const QString&, const QString& label) override { lastLabel = label; }
    void hideQrWindow() override {}
    void ProcessQrCode(TQrCodeClass&) override { ++calls; }
    void setTimerConnect(bool) override {}
    void setTimerMonitoring(bool) override {}
    void ClearBrowserEvents() override {}
    void setCanUpdate(bool) override {}
    void processPendingMessages() override {}
    bool isConnected() const override { return true; }
    // The run mode is ignored, and each script replaces the one before.
    void ExecuteJS(const QString& script, TRunMode) override { lastScript = script; }
};
