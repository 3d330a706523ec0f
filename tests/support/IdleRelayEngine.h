#pragma once

#include "relay/app/RelayEngine.h"

// An engine that does nothing, for relay windows whose engine must exist but should never be asked
// to send: `sends` counts the texts and files it was handed all the same. Helpers that need one
// or two answers of a real engine override just those.
class IdleRelayEngine : public RelayEngine {
public:
    bool Auth() override { return false; }
    bool reconnecting() const override { return false; }
    void FormQrCodeStart() override {}
    bool FormQrCodeShowing() const override { return false; }
    void showFormQrCode() override {}
    QString MyNumber() const override { return {}; }
    SendAnswer Send(const QString&, const QString&, const QString&) override {
        ++sends;
        return SendAnswer::of(PageOutcome::Taken);
    }
    SendAnswer SendFile(const QString&, const QString&, const QString&) override {
        ++sends;
        return SendAnswer::of(PageOutcome::Taken);
    }
    void GetUnReadMessages() override {}
    void Logtout() override {}
    void Disconnect() override {}
    void ShutDown() override {}
    bool consoleExists() const override { return false; }
    void showConsole() override {}
    void hideConsole() override {}
    void setConsoleCaption(const QString&) override {}
    void hideConsoleTopPanel() override {}

    int sends = 0;
};
