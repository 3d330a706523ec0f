#pragma once

#include "common/platform/RelayStateFile.h"
#include "common/platform/Timer.h"

#include <QObject>
#include <QString>

class Clock;

// One relay per installation. The installation folder is shared by the shop's workstations, and
// only one relay may drive the WhatsApp login kept in its browser profile. The relay that runs
// keeps the lease in the state file (its computer, its session, `Atualizado` rewritten every
// minute). Before it starts a browser, a relay looks at that file: a relay of another computer
// that has not said that it ended holds the lease as long as it keeps rewriting the file. The
// rewrites are judged on this computer's clock alone, by seeing the file change, since the two
// clocks may disagree: a change seen means the lease is held; no change for three minutes means
// that relay is gone and this one may take over.
class RelayLease : public QObject {
    Q_OBJECT
public:
    // How often the file is read while a lease of another computer is watched.
    static constexpr int kLookMs = 5000;

    // `path` is the state file; `computador` this computer's name.
    RelayLease(const QString& path, const QString& computador, Clock& clock, QObject* parent = nullptr);

    // Reads the file now, then every kLookMs until the lease is judged: available() or held() follows,
    // once (available() before this returns when nobody else holds the lease).
    void watch();
    // Once the lease is this relay's (its state written with `sessao`): keeps reading the file every
    // kLookMs, and emits lost() when the relay of another computer has written its own lease over
    // it. Two relays that found no lease at the same moment both take it; the last one to write
    // keeps it.
    void keep(const QString& sessao);
    void stop() { m_look.stop(); }
    // A lease of another computer is being judged.
    bool watching() const { return m_look.isActive() && m_kept.isEmpty(); }

signals:
    // Nobody else holds the lease: it is this relay's to take.
    void available();
    // The relay of `holder.computador` keeps its lease.
    void held(const RelayStateFile::State& holder);
    // A lease of another computer is being watched.
    void watchingOther(const RelayStateFile::State& holder);
    // After keep(): the relay of `holder.computador` wrote its lease over this relay's.
    void lost(const RelayStateFile::State& holder);

private:
    void look();
    void lookKept();

    QString m_path;
    QString m_computador;
    Clock& m_clock;
    Timer m_look;
    RelayStateFile::Observer m_observer;
    // The first lease of another computer seen by this watch.
    RelayStateFile::State m_first;
    bool m_seen = false;
    // The session whose lease is kept; empty while judging.
    QString m_kept;
};
