/*
 * Records that queue rows the page took were sent, and tracks whether the queue database refuses
 * writes. FilaProcesso reports each refused write through writeRefused, which raises a counter and
 * sets the refusal text. mark compares that counter before and after markSent to tell a refusal
 * from a row that is gone. Marks that fail are kept in m_taken and written by retry in ascending
 * id order, and the refusal is cleared only when no refusal was counted during that call.
 */
#include "relay/app/QueueWrites.h"

#include "relay/app/FilaProcesso.h"
#include "relay/app/RelayLog.h"
#include "relay/app/SendAttempts.h"

QueueWrites::QueueWrites(FilaProcesso& fila, SendAttempts& attempts)
    : m_fila(fila)
    , m_attempts(attempts) {
    m_fila.writeRefused = [this](const QString& reason) { refused(reason); };
}

QueueWrites::~QueueWrites() {
    // Unhooks the callback so the queue cannot call into a destroyed object.
    m_fila.writeRefused = nullptr;
}

void QueueWrites::taken(qint64 id, const QDateTime& when) {
    if (!mark(id, when)) {
        qCWarning(lcRelay) << "queue row" << id << "went to the page but is not recorded yet:" << m_refusal;
        m_taken.insert(id, when);
    }
}

bool QueueWrites::retry() {
    const quint64 before = m_refusals;
    bool wrote = false;
    for (auto it = m_taken.begin(); it != m_taken.end();) {
        // One refused write a tick: each may wait for the database's busy time-out.
        if (!mark(it.key(), it.value()))
            return false;
        qCInfo(lcRelay) << "queue row" << it.key() << "recorded as sent at last";
        it = m_taken.erase(it);
        wrote = true;
    }
    // A mark written in the loop already shows that writes go through; with none written,
    // probeWrite has to show it.
    if (refusing() && !wrote && !m_fila.probeWrite())
        return false;
    if (m_refusals != before)
        return false;
    setRefusal(QString());
    return true;
}

bool QueueWrites::mark(qint64 id, const QDateTime& when) {
    const quint64 before = m_refusals;
    QString error;
    if (!m_fila.markSent(id, when, &error)) {
        if (m_refusals != before)
            return false;
        qCWarning(lcRelay) << "queue row" << id << "is no longer in the queue";
        return true;
    }
    m_attempts.forget(SendAttempts::rowKey(id));
    return true;
}

void QueueWrites::refused(const QString& reason) {
    ++m_refusals;
    // An empty reason would make refusing() read false, so it is replaced by a fixed text and the
    // state stays refusing.
    setRefusal(reason.isEmpty() ? QStringLiteral("erro desconhecido") : reason);
}

void QueueWrites::setRefusal(const QString& reason) {
    if (m_refusal == reason)
        return;
    if (reason.isEmpty())
        qCInfo(lcRelay) << "the queue database takes writes again";
    else
        qCWarning(lcRelay) << "the queue database refuses writes:" << reason;
    m_refusal = reason;
    if (changed)
        changed();
}
