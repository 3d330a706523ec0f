#pragma once

#include "common/platform/RelayStateFile.h"
#include "notifier/core/WaitingMessages.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Whether WhatsApp messages go out, as a notifier sees it from the relay's state file and the
// message files waiting in the hand-off folder: the line the tray icon's tooltip shows, and the
// one warning per incident when messages have waited too long for a relay that is not connected,
// or that says it is connected and has sent nothing since the oldest of them arrived.
class WhatsAppAlert {
public:
    // What the notifier makes of the relay.
    enum class Relay {
        Unknown,    // the state file does not read: nothing is said about it
        NotRunning, // no state, a stale one, or an orderly stop
        Iniciando,
        AguardandoLogin,
        Conectado,
        Desconectado,
        Reconectando,
    };

    struct Input {
        bool relayInstalled = false;
        RelayStateFile::ReadResult state;
        WaitingMessages waiting;
        int alertaMinutos = 10; // 0: no warning
    };

    struct Outcome {
        // Empty when the relay package is not installed; a second line gives the relay's counts of
        // the last 24 hours when it runs and tells them.
        QString toolTipLine;
        std::optional<QString> popup; // the warning's text, when one is due now
    };

    Outcome evaluate(const Input& input, const QDateTime& now);

    // The title of the warning pop-up.
    static QString popupTitle();

private:
    Relay relayOf(const RelayStateFile::ReadResult& read, const QDateTime& now) const;
    bool startingRecently(Relay relay, const RelayStateFile::State& state, int alertaMinutos,
                          const QDateTime& now) const;

    RelayStateFile::Observer m_observer;
    bool m_incident = false;
    int m_warnedCount = 0;
};
