/*
 * Publishes this relay's state to the shared state file that also holds the lease. Each publisher
 * gets a fresh session id. The first setEstado removes temporary files left by a killed writer and
 * starts a timer that republishes every refreshMs, rewriting Atualizado, the pending queue count
 * and the counts. After stop or abandon, setEstado, setErro and noteSent are ignored.
 */
#include "relay/app/RelayStatePublisher.h"

#include "common/platform/Clock.h"
#include "relay/app/RelayLog.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

RelayStatePublisher::RelayStatePublisher(const QString& path, const QString& computador, Clock& clock,
                                         std::function<int()> filaPendente, QObject* parent)
    : QObject(parent)
    , m_path(path)
    , m_clock(clock)
    , m_filaPendente(std::move(filaPendente))
    , m_refresh(clock, RelayStateFile::refreshMs, this) {
    m_state.computador = computador;
    m_state.sessao = QUuid::createUuid().toString(QUuid::WithoutBraces);
    connect(&m_refresh, &Timer::timeout, this, &RelayStatePublisher::publish);
}

void RelayStatePublisher::setEstado(Estado estado) {
    if (m_stopped)
        return;
    if (!m_state.desde.isValid())
        removeLeftovers();
    // desde moves only when estado really changes, so repeating the same estado keeps the time it
    // began.
    if (!m_state.desde.isValid() || m_state.estado != estado) {
        m_state.estado = estado;
        m_state.desde = m_clock.now();
    }
    publish();
    m_refresh.start();
}

void RelayStatePublisher::setErro(const QString& erro) {
    if (m_stopped || m_state.erro == erro)
        return;
    m_state.erro = erro;
    // Before the first setEstado, the error is only stored and goes out with that first write.
    if (m_state.desde.isValid())
        publish();
}

void RelayStatePublisher::noteSent() {
    if (m_stopped)
        return;
    m_state.ultimoEnvio = m_clock.now();
    publish();
}

void RelayStatePublisher::stop(Estado estado) {
    // A copy that ends before it ever published (a fourth copy) leaves the running one's state alone.
    if (m_state.desde.isValid())
        setEstado(estado);
    m_stopped = true;
    m_refresh.stop();
}

void RelayStatePublisher::abandon() {
    // Unlike stop, this writes no final state, so the file stays as it was last written.
    m_stopped = true;
    m_refresh.stop();
}

void RelayStatePublisher::removeLeftovers() {
    // A relay killed while it wrote leaves its temporary file behind.
    const QFileInfo target(m_path);
    QDir folder = target.absoluteDir();
    const QStringList leftovers =
        folder.entryList({u'~' + target.fileName() + u".*.tmp"}, QDir::Files | QDir::Hidden);
    for (const QString& name : leftovers)
        folder.remove(name);
}

void RelayStatePublisher::publish() {
    m_state.atualizado = m_clock.now();
    m_state.filaPendente = m_filaPendente ? m_filaPendente() : 0;
    if (contagens)
        m_state.contagens24h = contagens();
    QString error;
    // The hand-off folder may be unreachable for a while; the next write tries again.
    if (!RelayStateFile::write(m_path, m_state, &error))
        qCWarning(lcRelay) << "state file not written:" << m_path << error;
}
