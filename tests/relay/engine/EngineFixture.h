/*
 * Wires a TWhatsEngine to fakes so its control flow can be checked without a browser. The engine
 * builds consoles through the factory lambda. The lambda copies the fixture's next* switches into
 * each new FakeEngineConsole and keeps a raw pointer to the newest one. That console writes its
 * steps into the fixture's shared `trace`, and its `notify` calls whatever notification center the
 * engine installed. Status changes and errors reach `statuses` and `errors` through handlers set
 * in the constructor. TimeRuns lets waits on the manual clock end by moving the clock on at each
 * turn of the event loop.
 */
#pragma once

// A whole engine without a browser: a started runtime in a throw-away installation, a held script,
// a console that records what the engine asks of it and answers as the real one does, and an
// application that records the steps of a shutdown.

#include "ConsoleFake.h"
#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"
#include "test_script_fixtures.h"

#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/EngineApplication.h"
#include "relay/engine/EngineConsole.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/TCEFConfig.h"
#include "relay/engine/TWhatsEngine.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// Shutdown steps become lines in its own trace. The test steers only what isTerminating returns,
// through `terminating`.
class FakeApplication final : public EngineApplication {
public:
    bool isTerminating() const override { return terminating; }
    QString title() const override { return QStringLiteral("Parlomat"); }
    void hideMainForm() override { trace << QStringLiteral("hideMainForm"); }
    void requestTerminate() override { trace << QStringLiteral("requestTerminate"); }
    void releaseRuntime() override { trace << QStringLiteral("releaseRuntime"); }
    void terminate() override { trace << QStringLiteral("terminate"); }

    bool terminating = false;
    QStringList trace;
};

// How the fake console answers a shutdown.
enum class FakeShutdown {
    Orderly,        // CONSOLE_FINALIZE runs the whole chain
    OnlyWhenForced, // only CONSOLE_DESTROY_PARENT ends it
    // Neither post does anything after its trace line, so Th_Disconnected and Th_Destroy never
    // arrive.
    Never,
};

class FakeEngineConsole final : public EngineConsole {
public:
    explicit FakeEngineConsole(QStringList& trace)
        : m_trace(trace) {
        // Forwards to whatever center the engine installs later, so notifications raised through
        // the host reach the engine. Before a center is set, they are dropped.
        host.onCenter = [this](TTypeHeader kind, const QString& value, const TResponseRecord* record) {
            if (center)
                center(kind, value, record);
        };
    }

    QObject* sender() override { return &context; }
    void setNotificationCenter(TNotificationCenter c) override { center = std::move(c); }
    void subscribeRecords(ConsoleRecordHandlers r) override { records = std::move(r); }
    void setErrorInternal(TOnErroInternal relay) override { errorRelay = std::move(relay); }
    void setMonitorLowBattry(bool on) override {
        monitorLowBattery = on;
        m_trace << QStringLiteral("monitorLowBattery %1").arg(on ? u"on" : u"off");
    }
    void Connect() override {
        m_trace << QStringLiteral("Connect");
        // The throw comes after the trace line, so a failing Connect still shows in `trace`. In
        // that case `host.connected` is left as it was and no Th_Connecting goes out.
        if (connectThrows)
            throw std::runtime_error("Erro ao criar browser no CEF");
        host.connected = true;
        notify(TTypeHeader::Th_Connecting);
    }
    bool isConnected() const override { return host.connected; }
    void StartQrCode(TFormQrCodeType type, bool viewForm) override {
        m_trace << QStringLiteral("StartQrCode %1 %2").arg(int(type)).arg(viewForm);
    }
    void StopQrCode(TFormQrCodeType type) override {
        m_trace << QStringLiteral("StopQrCode %1").arg(int(type));
    }
    void DisConnect() override {
        m_trace << QStringLiteral("DisConnect");
        host.connected = false;
    }
    void StopWebBrowser() override {
        m_trace << QStringLiteral("StopWebBrowser");
        // Only announces Th_Abort; `host.connected` stays as it was.
        notify(TTypeHeader::Th_Abort);
    }
    void ReloaderWeb() override { m_trace << QStringLiteral("ReloaderWeb"); }
    void SetZoom(int value) override { m_trace << QStringLiteral("SetZoom %1").arg(value); }
    bool isShowing() const override { return showing; }
    void show() override {
        m_trace << QStringLiteral("show");
        showing = true;
    }
    // Hiding is not traced, unlike `show`.
    void hide() override { showing = false; }
    void setCaption(const QString& text) override { caption = text; }
    void hideTopPanel() override { topPanelHidden = true; }
    // The QR window is always reported to exist, so only `qrShowing` varies.
    bool qrWindowExists() const override { return true; }
    bool qrWindowShowing() const override { return qrShowing; }
    void showQrWindow(TFormQrCodeType type) override {
        m_trace << QStringLiteral("showQrWindow %1").arg(int(type));
        qrShowing = true;
    }
    void stopQrCapture() override { m_trace << QStringLiteral("stopQrCapture"); }

    // The real console posts these to itself; its chain runs from the event loop.
    void postFinalize() override {
        m_trace << QStringLiteral("postFinalize");
        // With Orderly, the chain runs on a later turn of the event loop, not inside this call.
        // The engine sees postFinalize return before Th_Disconnecting arrives, and a test must
        // spin the loop to see the rest.
        if (shutdown == FakeShutdown::Orderly)
            QTimer::singleShot(0, &context, [this] {
                notify(TTypeHeader::Th_Disconnecting);
                DisConnect();
                destroyParent();
            });
    }
    void startSentinel() override { m_trace << QStringLiteral("startSentinel"); }
    void postDestroyParent() override {
        m_trace << QStringLiteral("postDestroyParent");
        // Orderly and OnlyWhenForced both finish here; only Never leaves the request unanswered.
        if (shutdown != FakeShutdown::Never)
            QTimer::singleShot(0, &context, [this] { destroyParent(); });
    }

    CommandCatalogue& catalogue() override { return commands; }
    std::shared_ptr<const TChatList> ChatList() const override { return chatList; }

    // Calls the engine's center directly, as the real console's announcements would. With no
    // center set, the notification is lost.
    void notify(TTypeHeader kind, const QString& value = {}, const TResponseRecord* record = nullptr) {
        if (center)
            center(kind, value, record);
    }

    ConsoleFake host;
    // Declared after `host`, which its initializer uses, so `host` is already built when this
    // runs.
    CommandCatalogue commands{host, host.notices};
    // Owns the posted shutdown callbacks and is what sender() reports to the engine.
    QObject context;
    TNotificationCenter center;
    ConsoleRecordHandlers records;
    TOnErroInternal errorRelay;
    bool monitorLowBattery = false;
    bool connectThrows = false;
    bool showing = false;
    QString caption;
    bool topPanelHidden = false;
    bool qrShowing = false;
    FakeShutdown shutdown = FakeShutdown::Orderly;
    std::shared_ptr<const TChatList> chatList;

private:
    // Ends a shutdown with these three announcements, always in this order.
    void destroyParent() {
        notify(TTypeHeader::Th_Disconnected);
        notify(TTypeHeader::Th_Destroying);
        notify(TTypeHeader::Th_Destroy);
    }

    // Refers to the fixture's list, which must outlive the console.
    QStringList& m_trace;
};

// While it lives, each turn of the event loop moves the clock on by 10 ms: waits that end only when
// their time has come see it pass, as in real time.
class TimeRuns {
public:
    // A zero interval fires at every pass of the event loop. At 10 ms per firing, a wait of 1 s
    // needs 100 passes.
    explicit TimeRuns(ManualClock& clock) {
        m_timer.setInterval(0);
        // Captures the clock by reference, so the clock must outlive this object.
        QObject::connect(&m_timer, &QTimer::timeout, [&clock] { clock.advance(10); });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        // No network: the script address answers nothing at once.
        install.writeFile(QStringLiteral("enderecos.ini"),
                          QByteArrayLiteral("[ENDERECOS]\r\nScriptWAPI=https://127.0.0.1:9/wapi.js\r\n"));
        EXPECT_TRUE(runtime.StartMainProcess());
        // Each new console takes the next* switches as they stand at that moment. `console` points
        // at the newest one, while the engine owns them all.
        engine = std::make_unique<TWhatsEngine>(runtime, clock, prompt, application, [this](TWhatsEngine&) {
            ++consolesMade;
            auto made = std::make_unique<FakeEngineConsole>(trace);
            made->connectThrows = nextConnectThrows;
            made->shutdown = nextShutdown;
            console = made.get();
            return made;
        });
        engine->InjectJS().AutoUpdate = false;
        prompt.shown.clear(); // the failed first download was reported
        // Reads Status() at each notification, so `statuses` lists the states the engine passed
        // through, in order.
        engine->OnGetStatus = [this](QObject*) { statuses << engine->Status(); };
        engine->OnErroAndWarning = [this](QObject*, const QString& error, const QString& info) {
            // Each error is stored as "error | info".
            errors << error + QStringLiteral(" | ") + info;
        };
    }

    void holdScript() {
        QFile file(runtime.PathJs());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes the fake script, in its stored form, to the path the runtime names for the
        // script.
        file.write(storedForm(fakeScript()));
    }

    // A session whose console exists and is connected, with no events recorded yet.
    void startSession() {
        // A fatal failure here returns only from this helper. A calling test that must stop has to
        // check HasFatalFailure() itself.
        holdScript();
        engine->FormQrCodeStart(false);
        ASSERT_NE(console, nullptr);
        statuses.clear();
        trace.clear();
    }

    TempInstall install;
    ManualClock clock;
    ScriptedPrompt prompt;
    FakeApplication application;
    // Declared after `install` and `clock`, which its initializer uses, so both already exist.
    TCEFConfig runtime{clock, install.path(QStringLiteral("Parlomat.exe"))};
    QStringList trace;
    QList<TStatusType> statuses;
    QStringList errors;
    int consolesMade = 0;
    bool nextConnectThrows = false;
    FakeShutdown nextShutdown = FakeShutdown::Orderly;
    // Not owned; it points at the newest console the factory made.
    FakeEngineConsole* console = nullptr;
    // Declared last so it is destroyed first, before the runtime, clock, prompt and application it
    // was given.
    std::unique_ptr<TWhatsEngine> engine;
};
