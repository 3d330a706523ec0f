#pragma once

#include "common/platform/Clock.h"

#include <QList>

#include <functional>

class QObject;
class WakeSignal;

// Waits of an object for a condition of its own, through its clock. Nothing polls: whatever may
// make a condition hold calls nudge(), which ends every wait in progress so that each looks again.
// The waits run the event loop, so the object that owns them may be destroyed inside one.
class NudgedWaits {
public:
    enum class End { Done, TimedOut, Quit, OwnerGone };

    // Until `done` holds, `limitMs` have passed, the program quits or `owner` (the object these
    // waits belong to; null for an owner that is not a QObject and outlives its waits) is
    // destroyed. A wait ended by quitting still reports Done when `done` holds.
    End waitFor(Clock& clock, QObject* owner, const std::function<bool()>& done, int limitMs);
    void nudge();

private:
    QList<WakeSignal*> m_waits; // the waits in progress, innermost last
};
