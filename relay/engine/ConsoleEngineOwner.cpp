/*
 * Answers the console window's questions from its engine: injection permission from the engine's
 * status, login from TestConnect, zoom, monitor seconds and group handling from Config, and the
 * script and multi-device flag from InjectJS. Each raise method calls the matching engine callback
 * only when one is set. makeConsoleFactory builds one console per engine and gives it an owner
 * that points back at that engine, with the new console as the sender of QR events.
 */
#include "relay/engine/ConsoleEngineOwner.h"

#include "relay/engine/ResponseRecords.h"

// Only the statuses Server_Connected and Inject_Initialized allow injection; every other status
// refuses it.
bool ConsoleEngineOwner::injectionAllowed() const {
    const TStatusType status = m_engine.Status();
    return status == TStatusType::Server_Connected || status == TStatusType::Inject_Initialized;
}

bool ConsoleEngineOwner::authenticated() const {
    return m_engine.TestConnect();
}

int ConsoleEngineOwner::configZoom() const {
    return m_engine.Config().Zoom();
}

int ConsoleEngineOwner::secondsMonitor() const {
    return m_engine.Config().SecondsMonitor();
}

bool ConsoleEngineOwner::processGroupMessages() const {
    return m_engine.Config().ProcessGroupMessages();
}

bool ConsoleEngineOwner::multiDevice() const {
    return m_engine.InjectJS().MultiDevice;
}

bool ConsoleEngineOwner::scriptReady() const {
    return m_engine.InjectJS().Ready();
}

// The script is held as a list of lines and sent as one text, e.g. lines "a" and "b" give "a\nb".
QString ConsoleEngineOwner::scriptText() const {
    return m_engine.InjectJS().JSScript().join(u'\n');
}

void ConsoleEngineOwner::afterInjectJS() {
    m_engine.raiseAfterInjectJS();
}

bool ConsoleEngineOwner::hasGetQrCodeHandler() const {
    return bool(m_engine.OnGetQrCode);
}

// m_sender is the console given at construction or through setSender, and stays nullptr if neither
// gave one.
void ConsoleEngineOwner::raiseGetQrCode(TResultQRCodeClass& result) {
    if (m_engine.OnGetQrCode)
        m_engine.OnGetQrCode(m_sender, result);
}

void ConsoleEngineOwner::raiseGetAllContactList(const TRetornoAllContacts& contacts) {
    if (m_engine.OnGetAllContactList)
        m_engine.OnGetAllContactList(contacts);
}

void ConsoleEngineOwner::raiseGetInviteGroup(const QString& invite) {
    if (m_engine.OnGetInviteGroup)
        m_engine.OnGetInviteGroup(invite);
}

// The lambda holds clock, runtime and prompt by reference, so all three must outlive the factory
// and every console it makes.
TWhatsEngine::ConsoleFactory makeConsoleFactory(Clock& clock, TCEFConfig& runtime, Prompt& prompt) {
    return [&clock, &runtime, &prompt](TWhatsEngine& engine) -> std::unique_ptr<EngineConsole> {
        auto console = std::make_unique<TFrmConsole>(clock, runtime, prompt);
        console->setDeleteOnClose(false);
        // The owner refers to the console through a raw pointer while the console holds the owner,
        // so the owner never outlives the console it names.
        console->adoptOwner(std::make_unique<ConsoleEngineOwner>(engine, console.get()));
        return console;
    };
}
