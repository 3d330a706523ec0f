#pragma once

#include "relay/engine/TFrmConsole.h"
#include "relay/engine/TWhatsEngine.h"

class Clock;
class Prompt;
class TCEFConfig;

// The engine as the owner of its console window: what the console asks of it, answered from the
// engine's status, settings, script and events.
class ConsoleEngineOwner final : public ConsoleOwner {
public:
    explicit ConsoleEngineOwner(TWhatsEngine& engine, QObject* consoleSender = nullptr)
        : m_engine(engine)
        , m_sender(consoleSender) {}
    void setSender(QObject* sender) { m_sender = sender; }

    bool injectionAllowed() const override;
    bool authenticated() const override;
    int configZoom() const override;
    int secondsMonitor() const override;
    bool processGroupMessages() const override;
    bool multiDevice() const override;
    bool scriptReady() const override;
    QString scriptText() const override;
    void afterInjectJS() override;
    bool hasGetQrCodeHandler() const override;
    void raiseGetQrCode(TResultQRCodeClass& result) override;
    void raiseGetAllContactList(const TRetornoAllContacts& contacts) override;
    void raiseGetInviteGroup(const QString& invite) override;

private:
    TWhatsEngine& m_engine;
    QObject* m_sender;
};

// The factory the engine is given in the program: a real console window on the one browser profile
// of `runtime`, owned by the engine.
TWhatsEngine::ConsoleFactory makeConsoleFactory(Clock& clock, TCEFConfig& runtime, Prompt& prompt);
