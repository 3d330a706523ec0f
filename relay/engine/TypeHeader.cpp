#include "relay/engine/TypeHeader.h"

#include <array>

namespace {

constexpr std::array<const char16_t*, kTypeHeaderCount> kNames = {
    u"Th_None",
    u"Th_GetAllContacts",
    u"Th_GetAllChats",
    u"Th_GetUnreadMessages",
    u"Th_GetAllGroupContacts",
    u"Th_GetBatteryLevel",
    u"Th_GetQrCodeForm",
    u"Th_GetQrCodeWEB",
    u"Th_GetMyNumber",
    u"Th_OnChangeConnect",
    u"Th_getIsDelivered",
    u"Th_GetReserv2",
    u"Th_GetReserv3",
    u"Th_GetReserv4",
    u"Th_GetReserv5",
    u"Th_GetReserv6",
    u"Th_GetReserv7",
    u"Th_GetCheckIsValidNumber",
    u"Th_GetCheckIsConnected",
    u"Th_GetProfilePicThumb",
    u"Th_getAllGroups",
    u"Th_getAllGroupAdmins",
    u"Th_Disconnected",
    u"Th_Disconnecting",
    u"Th_Connected",
    u"Th_ConnectedDown",
    u"Th_Connecting",
    u"Th_ConnectingFt_Desktop",
    u"Th_ConnectingFt_HTTP",
    u"Th_ConnectingNoPhone",
    u"Th_Destroy",
    u"Th_Destroying",
    u"Th_NewSyncContact",
    u"Th_Initializing",
    u"Th_Initialized",
    u"Th_Abort",
    u"Th_ForceDisconnect",
    u"Th_AlterConfig",
    u"Th_GetStatusMessage",
    u"Th_GetGroupInviteLink",
    u"Th_GetMe",
    u"Th_NewCheckIsValidNumber",
    u"Th_getWhatsappVersion",
    u"Th_updateConsole",
    u"Th_GetIncomingCall",
};

QStringView nameOf(int index) {
    return QStringView(kNames[std::size_t(index)]);
}

// Blanks and control characters off both ends, as the script's names are compared.
QStringView trimmedName(QStringView text) {
    while (!text.isEmpty() && text.front().unicode() <= u' ')
        text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= u' ')
        text.chop(1);
    return text;
}

} // namespace

QString typeHeaderName(TTypeHeader kind) {
    const int index = int(kind);
    if (index < 0 || index >= kTypeHeaderCount)
        return {};
    return nameOf(index).toString();
}

TTypeHeader StrToTypeHeader(const QString& name) {
    // Every console line goes through here, so the comparisons work on views and never build the
    // lower-cased names.
    const QStringView wanted = trimmedName(name);
    if (wanted.isEmpty())
        return TTypeHeader::Th_None;

    for (int i = 0; i < kTypeHeaderCount; ++i) {
        if (nameOf(i).mid(3).compare(wanted, Qt::CaseInsensitive) == 0) {
            if (i != int(TTypeHeader::Th_None))
                return TTypeHeader(i);
            break;
        }
    }
    // Names the script shortens ("getQrCode" for the desktop capture) are found inside the full
    // kind names, prefix included.
    for (int i = 0; i < kTypeHeaderCount; ++i) {
        if (nameOf(i).contains(wanted, Qt::CaseInsensitive))
            return TTypeHeader(i);
    }
    return TTypeHeader::Th_None;
}
