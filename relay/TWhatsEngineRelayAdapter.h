#pragma once

#include "common/platform/NudgedWaits.h"
#include "relay/app/RelayEngine.h"

#include "relay/engine/SendResult.h"

#include <QMetaObject>

#include <functional>

class Clock;
class TChatList;
class TWhatsEngine;

// The relay's view of the real engine. Applies the relay's engine settings (QR code inside the
// console page, ten-second script update wait, one-second send delay, eight-digit subscriber
// numbers with country code 55) and installs a handler for every engine event the relay cares
// about, so the engine behaves as it does with handlers present. The engine outlives the adapter.
class TWhatsEngineRelayAdapter final : public RelayEngine {
public:
    TWhatsEngineRelayAdapter(TWhatsEngine& engine, Clock& clock);
    ~TWhatsEngineRelayAdapter() override;
    TWhatsEngineRelayAdapter(const TWhatsEngineRelayAdapter&) = delete;
    TWhatsEngineRelayAdapter& operator=(const TWhatsEngineRelayAdapter&) = delete;

    bool Auth() override;
    bool reconnecting() const override;
    void FormQrCodeStart() override;
    bool FormQrCodeShowing() const override;
    void showFormQrCode() override;
    QString MyNumber() const override;
    SendAnswer Send(const QString& phoneNumber, const QString& message, const QString& etapa) override;
    SendAnswer SendFile(const QString& phoneNumber, const QString& fileName, const QString& message) override;
    void GetUnReadMessages() override;
    void NewCheckIsValidNumber(const QString& id) override;
    void CheckDelivered() override;
    void Logtout() override;
    void Disconnect() override;
    void ShutDown() override;
    bool consoleExists() const override;
    void showConsole() override;
    void hideConsole() override;
    void setConsoleCaption(const QString& caption) override;
    void hideConsoleTopPanel() override;

    // The relay's view of an unread-messages record: the messages of every chat, those of groups
    // marked, a text's body only.
    static QList<UnreadMessage> unreadOf(const TChatList& chats);

private:
    // The engine only reports a bad number through its error event, which the relay ignores; the
    // intake needs to know at once, so the number is checked here the way the engine checks it.
    void requireWhatsAppId(const QString& number);
    // The engine's delivery report as the relay reads it.
    void deliveryReported();
    // Hands a send to the engine and waits, the event loop running, up to `timeoutMs` for the
    // page's answer; woken by the answer itself.
    SendAnswer waitTaken(const std::function<void(TSendDone)>& send, int timeoutMs, bool attachment);

    TWhatsEngine& m_engine;
    Clock& m_clock;
    bool m_shutDown = false;
    bool m_reconnecting = false;
    // The sends waiting for the page's answer, innermost last.
    NudgedWaits m_waits;
    QMetaObject::Connection m_sessionWatch;
};
