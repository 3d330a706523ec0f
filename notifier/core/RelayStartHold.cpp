/*
 * Decides whether the notifier may start the relay now. After started, mayStart refuses while
 * m_seen is unset and kAppearMs have not passed. It then reads the relay's state once, and ended
 * sets a wait in m_until: kLeaseHeldMinutes when another computer holds the lease, or a growing
 * wait from kBrowserWaitMinutes when this computer's browser failed. userAsked clears any wait and
 * the failure count, and counts as a fresh start.
 */
#include "notifier/core/RelayStartHold.h"

#include "notifier/core/CoreLog.h"

#include <algorithm>

RelayStartHold::RelayStartHold(const QString& computador)
    : m_computador(computador) {}

bool RelayStartHold::mayStart(const QDateTime& now,
                              const std::function<RelayStateFile::ReadResult()>& readState) {
    if (m_started) {
        if (!m_seen && m_startedAt.msecsTo(now) < kAppearMs)
            return false;
        m_started = false;
        ended(readState ? readState() : RelayStateFile::ReadResult{}, now);
    }
    if (m_until.isValid() && now < m_until)
        return false;
    m_until = {};
    return true;
}

void RelayStartHold::ended(const RelayStateFile::ReadResult& read, const QDateTime& now) {
    // A state that was not read resets the failure count and sets no wait.
    if (read.kind != RelayStateFile::ReadResult::Kind::Read) {
        m_browserFailures = 0;
        return;
    }
    const RelayStateFile::State& state = read.state;
    if (RelayStateFile::holdsLease(state) && !RelayStateFile::sameComputer(state.computador, m_computador)) {
        m_until = now.addSecs(qint64(kLeaseHeldMinutes) * 60);
        qCInfo(lcCore) << "the relay of" << state.computador << "serves the installation; ours waits until"
                       << m_until;
        return;
    }
    if (RelayStateFile::sameComputer(state.computador, m_computador) &&
        RelayStateFile::isBrowserFailure(state)) {
        // The first failure waits the table's first entry; past the end of the table, its last
        // entry repeats.
        const int step = std::min<int>(m_browserFailures, int(kBrowserWaitMinutes.size()) - 1);
        ++m_browserFailures;
        m_until = now.addSecs(qint64(kBrowserWaitMinutes[std::size_t(step)]) * 60);
        qCInfo(lcCore) << "the relay's browser does not start:" << state.erro << "; started again at"
                       << m_until;
        return;
    }
    m_browserFailures = 0;
}

void RelayStartHold::started(const QDateTime& now) {
    m_started = true;
    m_seen = false;
    m_startedAt = now;
}

void RelayStartHold::userAsked(const QDateTime& now) {
    m_until = {};
    m_browserFailures = 0;
    started(now);
}
