#include "relay/TWhatsEngineRelayAdapter.h"

#include "common/platform/Clock.h"
#include "common/platform/UserError.h"
#include "relay/browser/TFrmConsole.h"
#include "relay/engine/TWhatsEngine.h"

#include <QFrame>
#include <QLoggingCategory>
#include <QWidget>

#include <memory>
#include <optional>

namespace {
Q_LOGGING_CATEGORY(lcRelayAdapter, "qorva.relay.adapter")
}

TWhatsEngineRelayAdapter::TWhatsEngineRelayAdapter(TWhatsEngine& engine, Clock& clock)
    : m_engine(engine)
    , m_clock(clock) {
    m_engine.setFormQrCodeType(TFormQrCodeType::Ft_Http);
    m_engine.InjectJS().AutoUpdateTimeOut = 10;
    m_engine.Config().setAutoDelay(1000);
    m_engine.AjustNumber().setLengthPhone(8);
    m_engine.AjustNumber().setDDIDefault(55);

    // The handlers look the relay's callbacks up at call time: the relay sets them after this.
    m_engine.OnGetMyNumber = [this](QObject*) {
        if (onGetMyNumber)
            onGetMyNumber();
    };
    m_engine.OnDisconnected = [this](QObject*) {
        if (onDisconnected)
            onDisconnected();
    };
    m_engine.OnDisconnectedBrute = [this](QObject*) {
        if (onDisconnectedBrute)
            onDisconnectedBrute();
    };

    m_engine.OnGetAllContactList = [](const TRetornoAllContacts&) {};
    m_engine.OnAfterInjectJS = [](QObject*) {};
    m_engine.OnAfterInitialize = [](QObject*) {};
    m_engine.OnGetQrCode = [](QObject*, const TResultQRCodeClass&) {};
    m_engine.OnGetChatList = [](const TChatList&) {};
    m_engine.OnGetUnReadMessages = [](const TChatList&) {};
    m_engine.OnGetStatus = [](QObject*) {};
    m_engine.OnGetBatteryLevel = [](QObject*) {};
    m_engine.OnIsConnected = [](QObject*, bool) {};
    m_engine.setOnLowBattery([](QObject*) {});
    m_engine.OnGetCheckIsValidNumber = [](QObject*, const QString&, bool) {};
    m_engine.OnGetIsDelivered = [](QObject*) {};
    m_engine.OnUpdateJS = [](QObject*) {};
    m_engine.OnErroAndWarning = [](QObject*, const QString&, const QString&) {};
}

TWhatsEngineRelayAdapter::~TWhatsEngineRelayAdapter() {
    // The engine may still report while it is destroyed after the relay has gone.
    m_engine.OnGetMyNumber = nullptr;
    m_engine.OnDisconnected = nullptr;
    m_engine.OnDisconnectedBrute = nullptr;
}

bool TWhatsEngineRelayAdapter::Auth() {
    return m_engine.Auth(false);
}

void TWhatsEngineRelayAdapter::FormQrCodeStart() {
    m_engine.setFormQrCodeType(TFormQrCodeType::Ft_Http);
    m_engine.FormQrCodeStart(true);
}

bool TWhatsEngineRelayAdapter::FormQrCodeShowing() const {
    return m_engine.FormQrCodeShowing();
}

void TWhatsEngineRelayAdapter::showFormQrCode() {
    m_engine.setFormQrCodeShowing(true);
}

QString TWhatsEngineRelayAdapter::MyNumber() const {
    return m_engine.MyNumber();
}

void TWhatsEngineRelayAdapter::requireWhatsAppId(const QString& number) {
    // FormatIn raises for a number that is too short or cannot stand in a script.
    if (!m_engine.AjustNumber().FormatIn(number).contains(u'@'))
        throw UserError(m_engine.messages().NumeroInvalido);
}

bool TWhatsEngineRelayAdapter::waitTaken(const std::function<void(TSendDone)>& send) {
    // Shared with the engine's closures, which may answer after this wait has given up.
    auto result = std::make_shared<std::optional<TSendResult>>();
    send([result](TSendResult r) { *result = r; });
    constexpr int kStepMs = 20;
    for (int waited = 0; !*result && !m_shutDown && waited < kSendTimeoutMs; waited += kStepMs)
        m_clock.wait(kStepMs);
    if (!*result) {
        qCWarning(lcRelayAdapter) << "the page did not take the message in time";
        return false;
    }
    switch (**result) {
    case TSendResult::Taken:
    case TSendResult::Refused: // reported through the error event, which the relay ignores
        return true;
    case TSendResult::PageRefused:
        throw UserError(m_engine.messages().ErroDesconhecido);
    case TSendResult::NotTaken:
        break;
    }
    return false;
}

bool TWhatsEngineRelayAdapter::Send(const QString& phoneNumber, const QString& message,
                                    const QString& etapa) {
    requireWhatsAppId(phoneNumber);
    return waitTaken([&](TSendDone done) { m_engine.Send(phoneNumber, message, etapa, std::move(done)); });
}

bool TWhatsEngineRelayAdapter::SendFile(const QString& phoneNumber, const QString& fileName,
                                        const QString& message) {
    requireWhatsAppId(phoneNumber);
    return waitTaken(
        [&](TSendDone done) { m_engine.SendFile(phoneNumber, fileName, message, std::move(done)); });
}

void TWhatsEngineRelayAdapter::Logtout() {
    m_engine.Logtout();
}

void TWhatsEngineRelayAdapter::Disconnect() {
    m_engine.Disconnect();
}

void TWhatsEngineRelayAdapter::ShutDown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_engine.ShutDown(false);
}

bool TWhatsEngineRelayAdapter::consoleExists() const {
    return m_engine.FrmConsole() != nullptr;
}

void TWhatsEngineRelayAdapter::showConsole() {
    if (EngineConsole* console = m_engine.FrmConsole())
        console->show();
}

void TWhatsEngineRelayAdapter::hideConsole() {
    if (auto* window = dynamic_cast<QWidget*>(m_engine.FrmConsole()))
        window->hide();
}

void TWhatsEngineRelayAdapter::setConsoleCaption(const QString& caption) {
    if (auto* window = dynamic_cast<QWidget*>(m_engine.FrmConsole()))
        window->setWindowTitle(caption);
}

void TWhatsEngineRelayAdapter::hideConsoleTopPanel() {
    if (auto* console = dynamic_cast<TFrmConsole*>(m_engine.FrmConsole()); console && console->Pnl_Top())
        console->Pnl_Top()->hide();
}
