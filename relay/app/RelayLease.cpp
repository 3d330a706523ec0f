/*
 * Decides whether this relay may take the installation's lease and, once it is taken, watches that
 * it keeps it. Each look reads the state file, and while another computer's lease is seen, the
 * timer repeats the read every kLookMs. watch resets the judgment and looks at once. keep switches
 * look to lookKept, which only checks for another computer's lease written over this session.
 */
#include "relay/app/RelayLease.h"

#include "common/platform/Clock.h"
#include "relay/app/RelayLog.h"

RelayLease::RelayLease(const QString& path, const QString& computador, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_computador(computador)
    , m_clock(clock)
    , m_look(clock, kLookMs, this) {
    connect(&m_look, &Timer::timeout, this, &RelayLease::look);
}

namespace {

// A file that does not read is no lease: every relay writes a whole file at once.
bool otherComputersLease(const RelayStateFile::ReadResult& read, const QString& computador) {
    return read.kind == RelayStateFile::ReadResult::Kind::Read && RelayStateFile::holdsLease(read.state) &&
           !RelayStateFile::sameComputer(read.state.computador, computador);
}

} // namespace

void RelayLease::watch() {
    m_seen = false;
    m_kept.clear();
    m_observer = {};
    look();
}

void RelayLease::keep(const QString& sessao) {
    m_kept = sessao;
    m_look.start();
}

void RelayLease::lookKept() {
    const RelayStateFile::ReadResult read = RelayStateFile::read(m_path);
    // An unreadable file, this computer's own lease, or one carrying the kept session changes
    // nothing, and the timer keeps running.
    if (!otherComputersLease(read, m_computador) || read.state.sessao == m_kept)
        return;
    qCWarning(lcRelay) << "the relay of" << read.state.computador << "wrote its lease over this one's";
    m_look.stop();
    emit lost(read.state);
}

void RelayLease::look() {
    if (!m_kept.isEmpty())
        return lookKept();
    const QDateTime now = m_clock.now();
    const RelayStateFile::ReadResult read = RelayStateFile::read(m_path);
    if (!otherComputersLease(read, m_computador)) {
        m_look.stop();
        emit available();
        return;
    }
    const RelayStateFile::State& state = read.state;
    m_observer.saw(state, now);
    // The first sighting only fixes what later reads are compared with; judging starts at the next
    // tick.
    if (!m_seen) {
        m_seen = true;
        m_first = state;
        qCInfo(lcRelay) << "the relay of" << state.computador << "holds the lease; watching it";
        m_look.start();
        emit watchingOther(state);
        return;
    }
    // Any change from the first sighting shows that the other relay still rewrites the file.
    if (state.atualizado != m_first.atualizado || state.sessao != m_first.sessao ||
        !RelayStateFile::sameComputer(state.computador, m_first.computador)) {
        m_look.stop();
        emit held(state);
        return;
    }
    if (m_observer.isStale(now)) {
        qCInfo(lcRelay) << "the lease of" << state.computador << "was not renewed for"
                        << RelayStateFile::staleSeconds << "s; taking it over";
        m_look.stop();
        emit available();
    }
}
