#pragma once

#include "common/platform/RelayStateFile.h"
#include "common/platform/Timer.h"

#include <QObject>
#include <QString>

#include <functional>

class Clock;

// Keeps "EnvioWhats/estado.ini" up to date for the notifiers of every workstation: rewritten at
// once on every change of state and after every send, and once a minute in between so that a
// reader can tell a running relay from one that was killed.
class RelayStatePublisher : public QObject {
    Q_OBJECT
public:
    using Estado = RelayStateFile::Estado;

    // `path` is the state file; `filaPendente` counts the waiting queue rows when the file is written.
    RelayStatePublisher(const QString& path, const QString& computador, Clock& clock,
                        std::function<int()> filaPendente, QObject* parent = nullptr);

    // Writes the state and starts the minute's rewrite; a repeated state keeps its `Desde`.
    void setEstado(Estado estado);
    Estado estado() const { return m_state.estado; }
    // Why the relay cannot do its work, shown by every workstation until cleared with an empty text.
    void setErro(const QString& erro);
    const QString& erro() const { return m_state.erro; }
    // This run's id, the lease's own.
    const QString& sessao() const { return m_state.sessao; }
    // A text or file has just gone to the page.
    void noteSent();
    // The last write: the rewrites end, and the file keeps the final state.
    void stop(Estado estado);
    // The file is another relay's now: the rewrites end, and nothing more is written.
    void abandon();

    Timer& refresh() { return m_refresh; }

    // The counts of the last 24 hours, taken each time the file is written; without it the file
    // carries none.
    std::function<RelayStateFile::Contagens()> contagens;

private:
    void publish();
    void removeLeftovers();

    QString m_path;
    Clock& m_clock;
    std::function<int()> m_filaPendente;
    RelayStateFile::State m_state;
    Timer m_refresh;
    bool m_stopped = false;
};
