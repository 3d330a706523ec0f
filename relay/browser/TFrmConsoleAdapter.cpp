/*
 * Adapts the engine to the ConsoleOwner interface and supplies the factory that the engine uses to
 * create its console. Each override either reads the engine's status, config or injected script,
 * or raises one of the engine's events. makeFrmConsoleFactory builds a TFrmConsole, turns off its
 * self-deletion because the engine owns it, and gives it an EngineAsConsoleOwner for that engine.
 */
#include "relay/browser/TFrmConsoleAdapter.h"

#include "relay/browser/TFrmConsole.h"

namespace {

// What the console reads from and raises on the engine.
class EngineAsConsoleOwner final : public ConsoleOwner {
public:
    EngineAsConsoleOwner(TWhatsEngine& engine, TFrmConsole& console)
        : m_engine(engine)
        , m_console(console) {}

    bool injectionAllowed() const override {
        // Injection is allowed in exactly two statuses, Server_Connected and Inject_Initialized.
        return m_engine.Status() == TStatusType::Server_Connected ||
               m_engine.Status() == TStatusType::Inject_Initialized;
    }
    bool authenticated() const override { return m_engine.Authenticated(); }
    int configZoom() const override { return m_engine.Config().Zoom(); }
    int secondsMonitor() const override { return m_engine.Config().SecondsMonitor(); }
    bool processGroupMessages() const override { return m_engine.Config().ProcessGroupMessages(); }
    bool multiDevice() const override { return m_engine.InjectJS().MultiDevice; }
    bool scriptReady() const override { return m_engine.InjectJS().Ready(); }
    // The script's lines are joined with LF into a single text.
    QString scriptText() const override { return m_engine.InjectJS().JSScript().join(u'\n'); }
    void afterInjectJS() override { m_engine.raiseAfterInjectJS(); }
    bool hasGetQrCodeHandler() const override { return bool(m_engine.OnGetQrCode); }
    // The console is passed as the sender, and nothing is raised when no handler is set.
    void raiseGetQrCode(TResultQRCodeClass& result) override {
        if (m_engine.OnGetQrCode)
            m_engine.OnGetQrCode(&m_console, result);
    }
    SessionState& session() override { return m_engine.session(); }

private:
    TWhatsEngine& m_engine;
    TFrmConsole& m_console;
};

} // namespace

TWhatsEngine::ConsoleFactory makeFrmConsoleFactory(Clock& clock, TCEFConfig& runtime, Prompt& prompt) {
    // clock, runtime and prompt are captured by reference, so they must outlive every console the
    // factory makes.
    return [&clock, &runtime, &prompt](TWhatsEngine& engine) -> std::unique_ptr<EngineConsole> {
        auto console = std::make_unique<TFrmConsole>(clock, runtime, prompt);
        // The engine owns the returned pointer, so a close must not also delete the window.
        console->setDeleteOnClose(false);
        // Raises when the runtime or the script is not ready: no console then.
        console->adoptOwner(std::make_unique<EngineAsConsoleOwner>(engine, *console));
        return console;
    };
}
