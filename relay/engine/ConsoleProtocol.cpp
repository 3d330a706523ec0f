/*
 * Turns each line the page writes to its console into a parsed record and dispatches it by its
 * header kind. Parsed records go to the engine's callbacks in m_records, text values go to the
 * notification center through m_notices, and some kinds change the console itself through
 * m_console. Chromium1ConsoleMessage filters and logs raw lines, while ExecuteCommandConsole wraps
 * dispatch so that no error leaves either call. The state shared across lines is the latest chat
 * list, the last QR code and the catalogue's outstanding-chats flag, which chats and
 * unread-messages answers clear.
 */
#include "relay/engine/ConsoleProtocol.h"

#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ConsoleNotices.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/ResponseRecords.h"

namespace {

const QString& emptyResult() {
    static const QString text = QStringLiteral("{\"result\":[]}");
    return text;
}

// The complete line the page writes when no messages are unread; its result is the empty result,
// escaped as a string.
const QString& emptyUnreadLine() {
    static const QString text =
        QStringLiteral("{\"name\":\"getUnreadMessages\",\"result\":\"{\\\"result\\\":[]}\"}");
    return text;
}

// The object inside a result of the form {"result":{...}}: without the ten characters of the
// wrapper and its closing brace.
QString unwrapResult(const QString& resultText) {
    // A text of up to 11 characters holds no inner object; for {"result":{"a":1}} (18 characters)
    // the slice from position 10 with length 7 gives {"a":1}.
    if (resultText.size() <= 11)
        return {};
    return resultText.sliced(10, resultText.size() - 11);
}

template <class Handler, class... Arguments>
void callIfSet(const Handler& handler, Arguments&&... arguments) {
    if (handler)
        handler(std::forward<Arguments>(arguments)...);
}

// A setting that is not set counts as false.
bool ask(const std::function<bool()>& setting) {
    return setting && setting();
}

} // namespace

ConsoleProtocol::ConsoleProtocol(ConsoleProtocolHandlers console, ConsoleNotices& notices,
                                 CommandCatalogue& catalogue)
    : m_console(std::move(console))
    , m_notices(notices)
    , m_catalogue(catalogue) {}

ConsoleProtocol::~ConsoleProtocol() = default;

void ConsoleProtocol::log(const QString& text, const QString& label) {
    callIfSet(m_console.WriteConsoleLog, text, label);
}

// To notify: the kind becomes the current header, the record reaches its callback, pending events
// run.
template <class Record>
void ConsoleProtocol::notify(TTypeHeader kind, const std::function<void(const Record&)>& handler,
                             const Record& record) {
    // deliver runs synchronously before pending events run, so the record only has to stay alive
    // until this call returns.
    m_notices.SendNotificationCenterDirect(kind, [&] { callIfSet(handler, record); });
}

void ConsoleProtocol::Chromium1ConsoleMessage(const QString& line) {
    try {
        // Lines that are not JSON objects go to the log under another label, which the log writer
        // does not keep in the file.
        if (!line.startsWith(u"{\"")) {
            log(line, QStringLiteral("CONSOLE IGNORADO"));
            return;
        }
        // The two empty answers are dropped before logging, so they neither reach the file nor get
        // parsed.
        if (line == emptyUnreadLine() || line == emptyResult())
            return;
        log(line, QStringLiteral("CONSOLE"));
        // Create can throw on a malformed line; the handlers below drop the line without letting
        // the error leave this call.
        const auto record = TClassPadrao::Create<TResponseConsoleMessage>(line);
        ExecuteCommandConsole(*record);
    } catch (const std::exception& error) {
        qCDebug(lcEngine) << "console line dropped:" << error.what();
    } catch (...) {
        qCDebug(lcEngine) << "console line dropped";
    }
}

void ConsoleProtocol::ExecuteCommandConsole(const TResponseConsoleMessage& record) {
    try {
        dispatch(record);
    } catch (const std::exception& error) {
        qCDebug(lcEngine) << "console line lost:" << error.what();
    } catch (...) {
        qCDebug(lcEngine) << "console line lost";
    }
}

void ConsoleProtocol::dispatch(const TResponseConsoleMessage& record) {
    const QString& line = record.FJsonString;
    // The empty checks are repeated here because ExecuteCommandConsole is public and can receive
    // records that never passed Chromium1ConsoleMessage.
    if (line.isEmpty() || line == emptyResult())
        return;

    const QString& resultText = record.FResult;
    // A line mentioning getDelivered is handled even when its kind is Th_None, and reaches the
    // default branch below.
    const bool delivered = line.contains(u"getDelivered");
    const TTypeHeader kind = record.FTypeHeader;

    // An unknown kind with a result is logged and reported as an internal error; with an empty
    // result it is dropped silently.
    if (!delivered && kind == TTypeHeader::Th_None) {
        if (!resultText.isEmpty()) {
            log(resultText, QStringLiteral("Classe Desconhecida"));
            callIfSet(m_console.OnErrorInternal, QStringLiteral("Retorno WAPI.JS não conhecido"), resultText);
        }
        return;
    }
    if (resultText == emptyResult()) {
        log(line, QStringLiteral("CONSOLE"));
        return;
    }
    // Every kind except the two QR kinds hides the QR window first, including the delivered lines
    // handled by the default branch.
    if (kind != TTypeHeader::Th_GetQrCodeForm && kind != TTypeHeader::Th_GetQrCodeWEB)
        callIfSet(m_console.hideQrWindow);

    switch (kind) {
    case TTypeHeader::Th_GetAllContacts: {
        const auto contacts = TClassPadrao::Create<TRetornoAllContacts>(resultText);
        callIfSet(m_records.allContacts, *contacts);
        return;
    }
    case TTypeHeader::Th_GetAllChats: {
        // The list outlives the call: it stays as the console's chat list. The local copy keeps it
        // alive while the handlers run, even if a newer list replaces it meanwhile.
        const std::shared_ptr<const TChatList> chats = TClassPadrao::Create<TChatList>(resultText);
        FChatList = chats;
        notify(kind, m_records.chatList, *chats);
        // The flag is released only after the handlers have run, so a GetAllChats issued from
        // inside a handler is still ignored.
        m_catalogue.chatsAnswered();
        return;
    }
    case TTypeHeader::Th_GetUnreadMessages: {
        // With group processing on, an unread result containing a group address ("@g.us") is
        // dropped before parsing, and chatsAnswered is not called.
        if (resultText.contains(u"@g.us") && ask(m_console.processGroupMessages))
            return;
        const auto chats = TClassPadrao::Create<TChatList>(resultText);
        notify(kind, m_records.unreadMessages, *chats);
        m_catalogue.chatsAnswered();
        return;
    }
    case TTypeHeader::Th_GetAllGroupContacts: {
        const auto contacts = TClassAllGroupContacts::Create(resultText);
        notify(kind, m_records.groupContacts, *contacts);
        return;
    }
    case TTypeHeader::Th_GetBatteryLevel: {
        // The battery record is parsed only when it will be delivered: never in multi-device mode
        // and never without a center.
        if (ask(m_console.multiDevice) || !m_notices.hasNotificationCenter())
            return;
        const auto battery = TClassPadrao::Create<TResponseBattery>(resultText);
        m_notices.callNotificationCenter(kind, battery->FResult);
        return;
    }
    case TTypeHeader::Th_GetQrCodeForm:
    case TTypeHeader::Th_GetQrCodeWEB: {
        // Create also receives the last code and may return nothing; the notice below is sent
        // either way.
        if (const auto qrCode = TQrCodeClass::Create(line, m_lastQrCode))
            callIfSet(m_console.ProcessQrCode, *qrCode);
        // Both QR kinds are announced as Th_GetQrCodeWEB, whichever of the two the line carried.
        m_notices.SendNotificationCenterDirect(TTypeHeader::Th_GetQrCodeWEB);
        return;
    }
    case TTypeHeader::Th_GetMyNumber: {
        const auto number = TClassPadrao::Create<TResponseMyNumber>(resultText);
        m_notices.callNotificationCenter(kind, number->FResult, number.get());
        // Every number answer triggers a version request, whose answer returns later as
        // Th_getWhatsappVersion.
        m_catalogue.getWhatsappVersion();
        return;
    }
    case TTypeHeader::Th_OnChangeConnect: {
        const auto change = TClassPadrao::Create<TOnChangeConnect>(resultText);
        // Only a false result acts: both timers stop, browser events are cleared and the center
        // hears Th_ForceDisconnect.
        if (change->FResult)
            return;
        callIfSet(m_console.setTimerConnect, false);
        callIfSet(m_console.setTimerMonitoring, false);
        callIfSet(m_console.ClearBrowserEvents);
        m_notices.callNotificationCenter(TTypeHeader::Th_ForceDisconnect, QString());
        return;
    }
    case TTypeHeader::Th_getIsDelivered: {
        const auto report = TClassPadrao::Create<TResponseIsDelivered>(resultText);
        m_notices.callNotificationCenter(kind, report->FResult, report.get());
        return;
    }
    case TTypeHeader::Th_GetCheckIsValidNumber: {
        const auto answer = TClassPadrao::Create<TResponseCheckIsValidNumber>(resultText);
        callIfSet(m_records.validNumber, *answer);
        return;
    }
    case TTypeHeader::Th_GetCheckIsConnected: {
        const auto answer = TClassPadrao::Create<TResponseCheckIsConnected>(resultText);
        callIfSet(m_records.connectedState, *answer);
        return;
    }
    case TTypeHeader::Th_GetProfilePicThumb: {
        const auto answer = TClassPadrao::Create<TResponseGetProfilePicThumb>(resultText);
        callIfSet(m_records.profilePicThumb, *answer);
        return;
    }
    case TTypeHeader::Th_getAllGroups: {
        const auto groups = TClassPadrao::Create<TRetornoAllGroups>(resultText);
        notify(kind, m_records.allGroups, *groups);
        return;
    }
    case TTypeHeader::Th_getAllGroupAdmins: {
        const auto admins = TClassPadrao::Create<TRetornoAllGroupAdmins>(resultText);
        notify(kind, m_records.groupAdmins, *admins);
        return;
    }
    case TTypeHeader::Th_GetStatusMessage: {
        const auto status = TClassPadrao::Create<TResponseStatusMessage>(resultText);
        m_notices.callNotificationCenter(kind, status->FResult, status.get());
        return;
    }
    case TTypeHeader::Th_GetGroupInviteLink:
        // The invite link goes to its callback as the raw result text, without parsing.
        callIfSet(m_records.inviteLink, resultText);
        return;
    case TTypeHeader::Th_GetMe: {
        // This answer and Th_NewCheckIsValidNumber arrive wrapped as {"result":{...}}, so only the
        // inner object is parsed.
        const auto me = TClassPadrao::Create<TGetMeClass>(unwrapResult(resultText));
        notify(kind, m_records.me, *me);
        return;
    }
    case TTypeHeader::Th_NewCheckIsValidNumber: {
        const auto answer = TClassPadrao::Create<TReturnCheckNumber>(unwrapResult(resultText));
        notify(kind, m_records.checkedNumber, *answer);
        return;
    }
    case TTypeHeader::Th_getWhatsappVersion: {
        const auto version = TClassPadrao::Create<TResponseWhatsappVersion>(resultText);
        m_notices.callNotificationCenter(kind, version->FResult, version.get());
        return;
    }
    case TTypeHeader::Th_updateConsole:
        // Re-injection is switched back on only when a center is set; otherwise the update line is
        // ignored.
        if (m_notices.hasNotificationCenter()) {
            callIfSet(m_console.setCanUpdate, true);
            callIfSet(m_console.setTimerConnect, true);
        }
        return;
    case TTypeHeader::Th_GetIncomingCall: {
        const auto incoming = TClassPadrao::Create<TReturnIncomingCall>(resultText);
        notify(kind, m_records.incomingCall, *incoming);
        return;
    }
    default:
        // Any other kind counts only when the line mentions getDelivered and a center is set; it
        // is then reported as Th_getIsDelivered.
        if (delivered && m_notices.hasNotificationCenter()) {
            const auto report = TClassPadrao::Create<TResponseIsDelivered>(resultText);
            m_notices.callNotificationCenter(TTypeHeader::Th_getIsDelivered, report->FResult, report.get());
        }
        return;
    }
}
