#pragma once

#include "common/platform/RelayStateFile.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

// When the notifier may start its relay again after the relay ended by itself for a reason that a
// start at once would not mend, as the relay's state file tells it:
// - the relay of another computer keeps the installation's lease: five minutes;
// - the browser does not start: 1, 2, 5, 10 and then 30 minutes, longer each time it happens in a
//   row.
// Any other end is started again at once, as before. The user's own start ("Conectar o WhatsAPP")
// waits for nothing and begins the waits anew.
class RelayStartHold {
public:
    static constexpr int kLeaseHeldMinutes = 5;
    static constexpr std::array<int, 5> kBrowserWaitMinutes{1, 2, 5, 10, 30};

    // `computador` is this computer's name.
    explicit RelayStartHold(const QString& computador);

    // The relay is not running at `now`: whether to start it now. `readState` reads the relay's
    // state file; it is read only when a relay started from here has just ended. A relay started
    // less than kAppearMs ago and not yet seen is not started again.
    bool mayStart(const QDateTime& now, const std::function<RelayStateFile::ReadResult()>& readState);
    // A program started detached may take a moment to show among the processes: a relay started
    // and not yet seen is given this long before it counts as ended.
    static constexpr int kAppearMs = 10000;

    // A relay was started on this computer at `now` (by the notifier's rule).
    void started(const QDateTime& now);
    // The relay runs.
    void running() { m_seen = true; }
    // The user asked for the relay at `now`, which starts it: no wait, and the next browser failure
    // waits the shortest time.
    void userAsked(const QDateTime& now);

    // Until when the start waits; invalid when it does not.
    QDateTime heldUntil() const { return m_until; }

private:
    void ended(const RelayStateFile::ReadResult& read, const QDateTime& now);

    QString m_computador;
    bool m_started = false;
    bool m_seen = false;
    QDateTime m_startedAt;
    int m_browserFailures = 0;
    QDateTime m_until;
};
