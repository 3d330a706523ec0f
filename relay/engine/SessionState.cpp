/*
 * Records the session phase, logging and emitting changed() only when the phase actually changes.
 */
#include "relay/engine/SessionState.h"

#include "relay/engine/EngineLog.h"

void SessionState::set(Phase phase) {
    if (phase == m_phase)
        return;
    qCInfo(lcEngine) << "session:" << m_phase << "->" << phase;
    m_phase = phase;
    emit changed(phase);
}
