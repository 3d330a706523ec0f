#pragma once

#include "relay/engine/TypeHeader.h"

#include <QString>
#include <QStringView>

#include <functional>

class TResponseRecord;

// The session states of the engine. The numbers are part of the engine's public vocabulary.
enum class TStatusType {
    Inject_Initialized = 0,
    Inject_Initializing = 1, // never entered; kept for StatusToStr
    Inject_Destroying = 2,
    Inject_Destroy = 3,
    Server_Disconnected = 4,
    Server_Disconnecting = 5,
    Server_Connected = 6,
    Server_ConnectedDown = 7,
    Server_Connecting = 8,
    Server_ConnectingNoPhone = 9,
    Server_ConnectingReaderCode = 10,
    Server_TimeOut = 11, // never entered; kept for StatusToStr
};
// The number of session states, one status text each.
inline constexpr int kStatusCount = int(TStatusType::Server_TimeOut) + 1;

// The engine's own version: scripts name the least engine version they work with.
inline constexpr QStringView kWhatsEngineVersion = u"5.4.4.1";

// Where the login QR code is shown.
enum class TFormQrCodeType {
    Ft_Desktop = 0, // the engine's own QR window
    Ft_Http = 1,    // the console window itself: the user scans the code on the page
    Ft_None = 2,    // no window; the code only reaches OnGetQrCode
};

// Language of the engine's messages.
enum class TLanguageInject { TL_Portugues_BR = 0, TL_English = 1, TL_Espanol = 2, TL_Farsi = 3 };

// How the console and the settings report to the engine: a kind, a text and a record lent for the
// call only (or none).
using TNotificationCenter =
    std::function<void(TTypeHeader PTypeHeader, const QString& PValue, const TResponseRecord* PReturnClass)>;

// The engine's error relay as the console calls it (sender, error text, additional text).
using TOnErroInternal = std::function<void(const QString& PError, const QString& PInfoAdc)>;
