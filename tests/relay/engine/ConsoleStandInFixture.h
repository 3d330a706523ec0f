/*
 * Sets up a real console window in a started browser runtime that talks to a local server, with
 * the test playing the engine. SetUp starts the server, writes its addresses into the
 * installation's address file and loads the page script into the owner. It then starts the runtime
 * and only after that builds the console, handing it the owner and a notification listener. The
 * listener records every announced kind and sets the owner's flags as announcements arrive, so the
 * console's later checks see the state an engine would show.
 */
#pragma once

// A console window on a real browser against the WhatsApp Web stand-in, with the engine's side
// played by the test.
#include "WhatsAppStandIn.h"

#include "common/platform/Clock.h"
#include "relay/browser/TFrmConsole.h"
#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/SessionState.h"
#include "relay/engine/TCEFConfig.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempInstall.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

// The engine's side as the console sees it: the status follows the console's announcements as the
// engine's does, and the start-up is completed on Th_Initializing.
class OwnerStandIn : public ConsoleOwner {
public:
    // `injectionAllowed` and `authenticated` read the flags that the listener in SetUp sets on
    // Th_Connected and Th_Initialized.
    bool injectionAllowed() const override { return connected; }
    bool authenticated() const override { return initialized; }
    int configZoom() const override { return zoom; }
    int secondsMonitor() const override { return 3; }
    bool processGroupMessages() const override { return false; }
    bool multiDevice() const override { return false; }
    // True once SetUp has loaded a non-empty script; scriptText hands over that same text.
    bool scriptReady() const override { return !script.isEmpty(); }
    QString scriptText() const override { return script; }
    void afterInjectJS() override { ++afterInject; }
    bool hasGetQrCodeHandler() const override { return true; }
    // Keeps only the image bytes of each QR code, in arrival order.
    void raiseGetQrCode(TResultQRCodeClass& result) override { qrCodes.append(result.FAQrCodeImageStream); }
    SessionState& session() override { return state; }

    QString script;
    int zoom = 0;
    bool connected = false;
    bool initialized = false;
    int afterInject = 0;
    QList<QByteArray> qrCodes;
    SessionState state;
};

class ConsoleStandInFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A zero port means the server never listened, so nothing after this line could reach it.
        ASSERT_NE(server.port(), 0) << "stand-in server did not start";
        install.writeFile(u"enderecos.ini"_qs, server.addresses());
        owner.script = standInScript();
        ASSERT_FALSE(owner.script.isEmpty());
        // The runtime is created and started before the console, because the console is built on
        // it.
        runtime = std::make_unique<TCEFConfig>(clock, install.path(u"Parlomat.exe"_qs));
        ASSERT_TRUE(runtime->StartMainProcess());

        console = new TFrmConsole(clock, *runtime, prompt);
        console->SetOwnerForm(&owner);
        console->setOnNotificationCenter([this](TTypeHeader kind, const QString&, const TResponseRecord*) {
            kinds.append(kind);
            if (kind == TTypeHeader::Th_Connected)
                owner.connected = true;
            // The `console` check matters because the QPointer reads null once the window has been
            // deleted.
            if (kind == TTypeHeader::Th_Initializing && console)
                console->session().commands().GetAllContacts(
                    true); // what the engine does to finish its start-up
            if (kind == TTypeHeader::Th_Initialized)
                owner.initialized = true;
        });
    }
    void TearDown() override {
        // Deletes the window before the runtime it was built on is released.
        delete console.data();
        runtime.reset();
    }

    // True if the kind was announced at least once since SetUp, whatever came in between.
    bool announced(TTypeHeader kind) const { return kinds.contains(kind); }

    WhatsAppStandIn server;
    TempInstall install;
    SystemClock clock;
    ScriptedPrompt prompt;
    OwnerStandIn owner;
    std::unique_ptr<TCEFConfig> runtime;
    QPointer<TFrmConsole> console;
    QList<TTypeHeader> kinds;
};
