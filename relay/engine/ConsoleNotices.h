#pragma once

#include "relay/engine/EngineTypes.h"
#include "relay/engine/TypeHeader.h"

#include <QString>

#include <functional>
#include <utility>

class TResponseRecord;

// The console's way to the engine's notification center (FOnNotificationCenter), and the kind it
// announced last (FHeaderAtual). The console's own life and the kinds that carry a text value go
// through the center; records go to the engine's own callbacks (ConsoleProtocol) but are announced
// in the same way. Every call comes on the user-interface thread; announcing lets pending events
// run, so callers must expect to be re-entered.
class ConsoleNotices {
public:
    // `processPendingMessages` lets the user-interface thread process its pending events once.
    explicit ConsoleNotices(std::function<void()> processPendingMessages)
        : m_processPendingMessages(std::move(processPendingMessages)) {}

    void setOnNotificationCenter(TNotificationCenter center) { FOnNotificationCenter = std::move(center); }
    bool hasNotificationCenter() const { return bool(FOnNotificationCenter); }
    TTypeHeader HeaderAtual() const { return FHeaderAtual; }

    // Records the kind as the current header, calls the center with an empty value when one is
    // set, then lets pending events run once.
    void SendNotificationCenterDirect(TTypeHeader kind) {
        SendNotificationCenterDirect(kind, [&] { callNotificationCenter(kind, QString()); });
    }
    // The same for a kind whose record the engine hears through its own callback: `deliver` runs
    // in the center's place, while the record is alive.
    template <class Deliver> void SendNotificationCenterDirect(TTypeHeader kind, Deliver&& deliver) {
        FHeaderAtual = kind;
        std::forward<Deliver>(deliver)();
        processPendingMessages();
    }
    // A direct call of the center with a value; does nothing when no center is set.
    void callNotificationCenter(TTypeHeader kind, const QString& value,
                                const TResponseRecord* record = nullptr) {
        if (FOnNotificationCenter)
            FOnNotificationCenter(kind, value, record);
    }
    void processPendingMessages() {
        if (m_processPendingMessages)
            m_processPendingMessages();
    }

private:
    std::function<void()> m_processPendingMessages;
    TNotificationCenter FOnNotificationCenter;
    TTypeHeader FHeaderAtual = TTypeHeader::Th_None;
};
