/*
 * Adapts the engine to the relay's RelayEngine interface. The constructor configures the engine
 * and gives each engine event either an empty handler or a lambda that forwards to one of the
 * relay's std::function callbacks, and the destructor unhooks those lambdas again. Sends go
 * through waitTaken: it gives the engine a completion callback that fills a shared SendAnswer,
 * then runs the nudged wait until that answer arrives, the timeout passes or ShutDown intervenes.
 * Unread-message and delivery events are translated into the relay's UnreadMessage and
 * DeliveryReport records. After ShutDown, sends no longer wait and validity or delivery checks are
 * not passed to the engine.
 */
#include "relay/TWhatsEngineRelayAdapter.h"

#include "common/platform/Clock.h"
#include "common/platform/UserError.h"
#include "common/platform/WakeSignal.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/TWhatsEngine.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcRelayAdapter, "qorva.relay.adapter")
}

// Every lambda installed below captures `this`, so the engine calls back into this object until
// the destructor clears those handlers.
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

    // Forwards only changes in isRecovering, not every session change. m_reconnecting starts
    // false, so a change that leaves the session not recovering reports nothing, and entering
    // recovery calls onReconnecting once. The connection has no context object, so it is kept in
    // m_sessionWatch for the destructor to remove.
    m_sessionWatch = QObject::connect(&m_engine.session(), &SessionState::changed, [this] {
        const bool now = reconnecting();
        if (now == m_reconnecting)
            return;
        m_reconnecting = now;
        if (onReconnecting)
            onReconnecting();
    });

    m_engine.OnGetAllContactList = [](const TRetornoAllContacts&) {};
    m_engine.OnAfterInjectJS = [](QObject*) {};
    m_engine.OnAfterInitialize = [](QObject*) {};
    m_engine.OnGetQrCode = [](QObject*, const TResultQRCodeClass&) {};
    m_engine.OnGetChatList = [](const TChatList&) {};
    // The chat list is converted to UnreadMessage records only when the relay has set a callback
    // to receive them.
    m_engine.OnGetUnReadMessages = [this](const TChatList& chats) {
        if (onUnreadMessages)
            onUnreadMessages(unreadOf(chats));
    };
    m_engine.OnGetStatus = [](QObject*) {};
    m_engine.OnGetBatteryLevel = [](QObject*) {};
    m_engine.OnIsConnected = [](QObject*, bool) {};
    m_engine.setOnLowBattery([](QObject*) {});
    m_engine.OnGetCheckIsValidNumber = [](QObject*, const QString&, bool) {};
    m_engine.OnNewGetNumber = [this](const TReturnCheckNumber& answer) {
        if (onNumberChecked)
            onNumberChecked(answer.Fid, answer.Fvalid);
    };
    // The event carries no report; deliveryReported reads the report text back from the engine
    // itself.
    m_engine.OnGetIsDelivered = [this](QObject*) { deliveryReported(); };
    m_engine.OnUpdateJS = [](QObject*) {};
    m_engine.OnErroAndWarning = [](QObject*, const QString&, const QString&) {};
}

TWhatsEngineRelayAdapter::~TWhatsEngineRelayAdapter() {
    // The engine may still report while it is destroyed after the relay has gone.
    m_engine.OnGetMyNumber = nullptr;
    m_engine.OnGetUnReadMessages = nullptr;
    m_engine.OnDisconnected = nullptr;
    m_engine.OnDisconnectedBrute = nullptr;
    m_engine.OnNewGetNumber = nullptr;
    m_engine.OnGetIsDelivered = nullptr;
    // The session belongs to the engine and this lambda captures `this`, so it must be
    // disconnected as well as the handlers above.
    QObject::disconnect(m_sessionWatch);
}

bool TWhatsEngineRelayAdapter::Auth() {
    return m_engine.Auth(false);
}

bool TWhatsEngineRelayAdapter::reconnecting() const {
    return m_engine.session().isRecovering();
}

void TWhatsEngineRelayAdapter::FormQrCodeStart() {
    // The form type is set again before every start, so each start uses Ft_Http even if the type
    // was changed after construction.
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

namespace {

// The attachment flag matters only for Refused. For example, Refused on a text send gives Taken,
// while the same result on a file send gives NotTaken.
PageOutcome outcomeOf(TSendResult result, bool attachment) {
    switch (result) {
    case TSendResult::Taken:
        return PageOutcome::Taken;
    case TSendResult::Refused:
        // Before the page: an empty text is reported through the error event, which the relay
        // ignores; an attachment the engine could not read did not go.
        return attachment ? PageOutcome::NotTaken : PageOutcome::Taken;
    case TSendResult::PageRefused:
        return PageOutcome::Refused;
    // NotTaken, and any value outside the listed cases, falls through to NotTaken below.
    case TSendResult::NotTaken:
        break;
    }
    return PageOutcome::NotTaken;
}

} // namespace

SendAnswer TWhatsEngineRelayAdapter::waitTaken(const std::function<void(TSendDone)>& send, int timeoutMs,
                                               bool attachment) {
    // Shared with the engine's closures: an answer that comes after this wait has given up still
    // reaches the caller through it.
    const SendAnswer answer;
    // The engine may call the completion inside this call. In that case the answer is no longer
    // pending and the wait below is skipped.
    send([answer, attachment](TSendResult r) { answer.give(outcomeOf(r, attachment)); });
    // After ShutDown there is no wait: the answer is returned as it stands, possibly still
    // pending.
    if (answer.pending() && !m_shutDown) {
        // Ended by the page's answer, the limit, or the engine's end (ShutDown, from inside the wait).
        // The answer may come from another thread: the nudge runs on this one.
        QObject here;
        QObject::connect(&answer.answered(), &WakeSignal::woken, &here, [this] { m_waits.nudge(); });
        // The predicate is checked again on every nudge, and timeoutMs bounds the wait as measured
        // by m_clock.
        m_waits.waitFor(
            m_clock, nullptr, [&answer, this] { return !answer.pending() || m_shutDown; }, timeoutMs);
    }
    if (answer.pending())
        qCWarning(lcRelayAdapter) << "no answer from the page yet; the call may still be running";
    return answer;
}

SendAnswer TWhatsEngineRelayAdapter::Send(const QString& phoneNumber, const QString& message,
                                          const QString& etapa) {
    requireWhatsAppId(phoneNumber);
    // The lambda captures the parameters by reference, which is valid because waitTaken uses it
    // only during this call.
    return waitTaken([&](TSendDone done) { m_engine.Send(phoneNumber, message, etapa, std::move(done)); },
                     kSendTimeoutMs, false);
}

SendAnswer TWhatsEngineRelayAdapter::SendFile(const QString& phoneNumber, const QString& fileName,
                                              const QString& message) {
    requireWhatsAppId(phoneNumber);
    // The timeout grows with the file's size as QFileInfo reports it for the trimmed name; a file
    // that cannot be found has size 0.
    return waitTaken(
        [&](TSendDone done) { m_engine.SendFile(phoneNumber, fileName, message, std::move(done)); },
        sendFileTimeoutMs(QFileInfo(fileName.trimmed()).size()), true);
}

void TWhatsEngineRelayAdapter::GetUnReadMessages() {
    // The script's call reads the messages and leaves them unread.
    try {
        m_engine.GetUnReadMessages();
    } catch (const std::exception& e) {
        qCInfo(lcRelayAdapter) << "unread messages not asked for:" << e.what();
    }
}

// A chat is a group if any one of the three markers says so. In a group, every message's sender is
// the chat id; in a one-to-one chat the sender is the message's own FFrom, or the chat id when
// FFrom is empty. Media and non-chat messages keep their place in the list but get an empty body.
QList<UnreadMessage> TWhatsEngineRelayAdapter::unreadOf(const TChatList& chats) {
    QList<UnreadMessage> messages;
    for (const TChatClass& chat : chats.FResult) {
        const bool group =
            chat.FIsGroup || chat.FKindTypeNumber == TTypeNumber::TypGroup || chat.FId.endsWith(u"@g.us");
        for (const TMessagesClass& m : chat.FMessages) {
            UnreadMessage message;
            message.id = m.FId;
            message.from = group || m.FFrom.isEmpty() ? chat.FId : m.FFrom;
            const bool text = m.FType.isEmpty() || m.FType == u"chat";
            message.body = text && !m.FIsMedia ? m.FBody : QString();
            message.fromMe = m.FFromMe;
            message.group = group;
            messages.append(message);
        }
    }
    return messages;
}

void TWhatsEngineRelayAdapter::NewCheckIsValidNumber(const QString& id) {
    // Not connected, the page would answer nothing: the relay's wait for the answer ends the same.
    if (!m_shutDown && Auth())
        m_engine.NewCheckIsValidNumber(id);
}

void TWhatsEngineRelayAdapter::CheckDelivered() {
    // Same guard as NewCheckIsValidNumber: after ShutDown or without authentication nothing is
    // asked, so no report follows.
    if (!m_shutDown && Auth())
        m_engine.CheckDelivered();
}

void TWhatsEngineRelayAdapter::deliveryReported() {
    // Without a relay callback, the engine's report text is not even read.
    if (!onDeliveryReport)
        return;
    // {"result":{"id","contact","status","body"}}
    const QJsonObject report =
        QJsonDocument::fromJson(m_engine.IsDelivered().toUtf8()).object().value(u"result"_qs).toObject();
    if (report.isEmpty())
        return;
    // id and contact may come as plain strings or as objects carrying "_serialized"; both forms
    // read to the same string, and any other value gives an empty string.
    const auto text = [](const QJsonValue& value) {
        if (value.isObject())
            return value.toObject().value(u"_serialized"_qs).toString();
        return value.toString();
    };
    DeliveryReport delivery;
    delivery.id = text(report.value(u"id"_qs));
    delivery.contact = text(report.value(u"contact"_qs));
    const QJsonValue status = report.value(u"status"_qs);
    // status may be a number or a numeric string: "2" and 2 both give 2, while a non-numeric
    // string gives 0.
    delivery.status = status.isString() ? status.toString().toInt() : status.toInt();
    delivery.body = report.value(u"body"_qs).toString();
    onDeliveryReport(delivery);
}

void TWhatsEngineRelayAdapter::Logtout() {
    m_engine.Logtout();
}

void TWhatsEngineRelayAdapter::Disconnect() {
    m_engine.Disconnect();
}

void TWhatsEngineRelayAdapter::ShutDown() {
    // Only the first call has any effect. The flag is set before the nudge so that any wait in
    // waitTaken sees m_shutDown on its recheck and returns; only then is the engine shut down.
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_waits.nudge();
    m_engine.ShutDown(false);
}

bool TWhatsEngineRelayAdapter::consoleExists() const {
    return m_engine.FrmConsole() != nullptr;
}

// Like the other console methods, this does nothing when the engine has no console.
void TWhatsEngineRelayAdapter::showConsole() {
    if (EngineConsole* console = m_engine.FrmConsole())
        console->show();
}

void TWhatsEngineRelayAdapter::hideConsole() {
    if (EngineConsole* console = m_engine.FrmConsole())
        console->hide();
}

void TWhatsEngineRelayAdapter::setConsoleCaption(const QString& caption) {
    if (EngineConsole* console = m_engine.FrmConsole())
        console->setCaption(caption);
}

void TWhatsEngineRelayAdapter::hideConsoleTopPanel() {
    if (EngineConsole* console = m_engine.FrmConsole())
        console->hideTopPanel();
}
