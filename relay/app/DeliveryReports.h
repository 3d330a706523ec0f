#pragma once

#include "common/platform/Timer.h"
#include "relay/app/RelayEngine.h"

#include <functional>

class Clock;
class RelayHistory;
class SentMessages;

// Follows what WhatsApp says of the messages the page took. While the session is connected the page
// is asked for its delivery reports every kPollMs; each report raises its message's acknowledgement
// (-1 failed, 1 server, 2 delivered, 3 read, 4 played; never down) and writes the change to the
// history. A report for a message the relay does not know is ignored. A message still not delivered
// kNotDeliveredAfterMs after it was taken is written as not delivered, once; its number's account
// is asked again before the next message.
class DeliveryReports {
public:
    static constexpr int kPollMs = 30 * 1000;
    static constexpr qint64 kNotDeliveredAfterMs = 24LL * 60 * 60 * 1000;
    // Messages are followed this long after they were taken.
    static constexpr qint64 kFollowMs = 30LL * 24 * 60 * 60 * 1000;

    DeliveryReports(SentMessages& sent, RelayHistory& history, RelayEngine& engine, Clock& clock);

    // Asking for reports starts with a connected session and stops when it ends.
    void start();
    void stop();
    bool asking() const { return m_poll.isActive(); }

    // One report of the page.
    void report(const DeliveryReport& report);
    // Writes the messages now overdue as not delivered.
    void expire();

    // A message to this number (digits with the country code) was never delivered.
    std::function<void(const QString& numero)> notDelivered;

private:
    void poll();

    SentMessages& m_sent;
    RelayHistory& m_history;
    RelayEngine& m_engine;
    Clock& m_clock;
    Timer m_poll;
};
