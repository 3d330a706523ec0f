#pragma once

#include <QString>

// The kinds of message that travel between the injected script, the console and the engine. The
// value names are the protocol's vocabulary: a console line's "name" is matched against them
// without regard to case.
enum class TTypeHeader {
    Th_None = 0,
    Th_GetAllContacts,
    Th_GetAllChats,
    Th_GetUnreadMessages,
    Th_GetAllGroupContacts,
    Th_GetBatteryLevel,
    Th_GetQrCodeForm,
    Th_GetQrCodeWEB,
    Th_GetMyNumber,
    Th_OnChangeConnect,
    Th_getIsDelivered,
    Th_GetReserv2,
    Th_GetReserv3,
    Th_GetReserv4,
    Th_GetReserv5,
    Th_GetReserv6,
    Th_GetReserv7,
    Th_GetCheckIsValidNumber,
    Th_GetCheckIsConnected,
    Th_GetProfilePicThumb,
    Th_getAllGroups,
    Th_getAllGroupAdmins,
    Th_Disconnected,
    Th_Disconnecting,
    Th_Connected,
    Th_ConnectedDown,
    Th_Connecting,
    Th_ConnectingFt_Desktop,
    Th_ConnectingFt_HTTP,
    Th_ConnectingNoPhone,
    Th_Destroy,
    Th_Destroying,
    Th_NewSyncContact,
    Th_Initializing,
    Th_Initialized,
    Th_Abort,
    Th_ForceDisconnect,
    Th_AlterConfig,
    Th_GetStatusMessage,
    Th_GetGroupInviteLink,
    Th_GetMe,
    Th_NewCheckIsValidNumber,
    Th_getWhatsappVersion,
    Th_updateConsole,
    Th_GetIncomingCall,
};

constexpr int kTypeHeaderCount = int(TTypeHeader::Th_GetIncomingCall) + 1;

// "Th_GetAllChats" and so on, exactly as the values are named.
QString typeHeaderName(TTypeHeader kind);

// The kind whose name, with the "Th_" prefix, equals `name` without regard to case (see the
// implementation for the exact rule); Th_None when there is none.
TTypeHeader StrToTypeHeader(const QString& name);
