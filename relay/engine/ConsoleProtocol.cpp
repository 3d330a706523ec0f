#include "relay/engine/ConsoleProtocol.h"

#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/ResponseRecords.h"

namespace {

const QString& emptyResult() {
    static const QString text = QStringLiteral("{\"result\":[]}");
    return text;
}

const QString& emptyUnreadLine() {
    static const QString text =
        QStringLiteral("{\"name\":\"getUnreadMessages\",\"result\":\"{\\\"result\\\":[]}\"}");
    return text;
}

// The object inside a result of the form {"result":{...}}: without the ten characters of the
// wrapper and its closing brace.
QString unwrapResult(const QString& resultText) {
    if (resultText.size() <= 11)
        return {};
    return resultText.sliced(10, resultText.size() - 11);
}

} // namespace

ConsoleProtocol::ConsoleProtocol(ConsoleHost& host, CommandCatalogue& catalogue)
    : m_host(host)
    , m_catalogue(catalogue) {}

ConsoleProtocol::~ConsoleProtocol() = default;

void ConsoleProtocol::Chromium1ConsoleMessage(const QString& line) {
    try {
        if (!line.startsWith(u"{\"")) {
            m_host.WriteConsoleLog(line, QStringLiteral("CONSOLE IGNORADO"));
            return;
        }
        if (line == emptyUnreadLine() || line == emptyResult())
            return;
        m_host.WriteConsoleLog(line, QStringLiteral("CONSOLE"));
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
    if (line.isEmpty() || line == emptyResult())
        return;

    const QString& resultText = record.FResult;
    const bool delivered = line.contains(u"getDelivered");
    const TTypeHeader kind = record.FTypeHeader;

    if (!delivered && kind == TTypeHeader::Th_None) {
        if (!resultText.isEmpty()) {
            m_host.WriteConsoleLog(resultText, QStringLiteral("Classe Desconhecida"));
            m_host.OnErrorInternal(QStringLiteral("Retorno WAPI.JS não conhecido"), resultText);
        }
        return;
    }
    if (resultText == emptyResult()) {
        m_host.WriteConsoleLog(line, QStringLiteral("CONSOLE"));
        return;
    }
    if (kind != TTypeHeader::Th_GetQrCodeForm && kind != TTypeHeader::Th_GetQrCodeWEB)
        m_host.hideQrWindow();

    switch (kind) {
    case TTypeHeader::Th_GetAllContacts: {
        const auto contacts = TClassPadrao::Create<TRetornoAllContacts>(resultText);
        m_host.raiseGetAllContactList(*contacts);
        return;
    }
    case TTypeHeader::Th_GetAllChats: {
        // The list outlives the call: it stays as the console's chat list. The local copy keeps it
        // alive while the handlers run, even if a newer list replaces it meanwhile.
        const std::shared_ptr<const TChatList> chats = TClassPadrao::Create<TChatList>(resultText);
        FChatList = chats;
        m_host.SendNotificationCenterDirect(kind, chats.get());
        m_catalogue.chatsAnswered();
        return;
    }
    case TTypeHeader::Th_GetUnreadMessages: {
        if (resultText.contains(u"@g.us") && m_host.processGroupMessages())
            return;
        const auto chats = TClassPadrao::Create<TChatList>(resultText);
        m_host.SendNotificationCenterDirect(kind, chats.get());
        m_catalogue.chatsAnswered();
        return;
    }
    case TTypeHeader::Th_GetAllGroupContacts: {
        const auto contacts = TClassAllGroupContacts::Create(resultText);
        m_host.SendNotificationCenterDirect(kind, contacts.get());
        return;
    }
    case TTypeHeader::Th_GetBatteryLevel: {
        if (m_host.multiDevice() || !m_host.hasNotificationCenter())
            return;
        const auto battery = TClassPadrao::Create<TResponseBattery>(resultText);
        m_host.callNotificationCenter(kind, battery->FResult, nullptr);
        return;
    }
    case TTypeHeader::Th_GetQrCodeForm:
    case TTypeHeader::Th_GetQrCodeWEB: {
        if (const auto qrCode = TQrCodeClass::Create(line, m_lastQrCode))
            m_host.ProcessQrCode(*qrCode);
        m_host.SendNotificationCenterDirect(TTypeHeader::Th_GetQrCodeWEB, nullptr);
        return;
    }
    case TTypeHeader::Th_GetMyNumber: {
        const auto number = TClassPadrao::Create<TResponseMyNumber>(resultText);
        m_host.callNotificationCenter(kind, number->FResult, number.get());
        m_catalogue.getWhatsappVersion();
        return;
    }
    case TTypeHeader::Th_OnChangeConnect: {
        const auto change = TClassPadrao::Create<TOnChangeConnect>(resultText);
        if (change->FResult)
            return;
        m_host.setTimerConnect(false);
        m_host.setTimerMonitoring(false);
        m_host.ClearBrowserEvents();
        m_host.callNotificationCenter(TTypeHeader::Th_ForceDisconnect, QString(), nullptr);
        return;
    }
    case TTypeHeader::Th_getIsDelivered: {
        const auto report = TClassPadrao::Create<TResponseIsDelivered>(resultText);
        m_host.callNotificationCenter(kind, report->FResult, report.get());
        return;
    }
    case TTypeHeader::Th_GetCheckIsValidNumber: {
        const auto answer = TClassPadrao::Create<TResponseCheckIsValidNumber>(resultText);
        m_host.callNotificationCenter(kind, QString(), answer.get());
        return;
    }
    case TTypeHeader::Th_GetCheckIsConnected: {
        const auto answer = TClassPadrao::Create<TResponseCheckIsConnected>(resultText);
        m_host.callNotificationCenter(kind, QString(), answer.get());
        return;
    }
    case TTypeHeader::Th_GetProfilePicThumb: {
        const auto answer = TClassPadrao::Create<TResponseGetProfilePicThumb>(resultText);
        m_host.callNotificationCenter(kind, QString(), answer.get());
        return;
    }
    case TTypeHeader::Th_getAllGroups: {
        const auto groups = TClassPadrao::Create<TRetornoAllGroups>(resultText);
        m_host.SendNotificationCenterDirect(kind, groups.get());
        return;
    }
    case TTypeHeader::Th_getAllGroupAdmins: {
        const auto admins = TClassPadrao::Create<TRetornoAllGroupAdmins>(resultText);
        m_host.SendNotificationCenterDirect(kind, admins.get());
        return;
    }
    case TTypeHeader::Th_GetStatusMessage: {
        const auto status = TClassPadrao::Create<TResponseStatusMessage>(resultText);
        m_host.callNotificationCenter(kind, status->FResult, status.get());
        return;
    }
    case TTypeHeader::Th_GetGroupInviteLink:
        m_host.raiseGetInviteGroup(resultText);
        return;
    case TTypeHeader::Th_GetMe: {
        const auto me = TClassPadrao::Create<TGetMeClass>(unwrapResult(resultText));
        m_host.SendNotificationCenterDirect(kind, me.get());
        return;
    }
    case TTypeHeader::Th_NewCheckIsValidNumber: {
        const auto answer = TClassPadrao::Create<TReturnCheckNumber>(unwrapResult(resultText));
        m_host.SendNotificationCenterDirect(kind, answer.get());
        return;
    }
    case TTypeHeader::Th_getWhatsappVersion: {
        const auto version = TClassPadrao::Create<TResponseWhatsappVersion>(resultText);
        m_host.callNotificationCenter(kind, version->FResult, version.get());
        return;
    }
    case TTypeHeader::Th_updateConsole:
        if (m_host.hasNotificationCenter()) {
            m_host.setCanUpdate(true);
            m_host.setTimerConnect(true);
        }
        return;
    case TTypeHeader::Th_GetIncomingCall: {
        const auto call = TClassPadrao::Create<TReturnIncomingCall>(resultText);
        m_host.SendNotificationCenterDirect(kind, call.get());
        return;
    }
    default:
        if (delivered && m_host.hasNotificationCenter()) {
            const auto report = TClassPadrao::Create<TResponseIsDelivered>(resultText);
            m_host.callNotificationCenter(TTypeHeader::Th_getIsDelivered, report->FResult, report.get());
        }
        return;
    }
}
