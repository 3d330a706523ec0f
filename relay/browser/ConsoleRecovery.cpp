/*
 * Times the restarts of a crashed browser and the limit for its page to log in again. Each timer
 * stops itself when it fires and turns that into restartDue or loginLimitPassed, which the console
 * answers. browserLost and startFailed arm the pause, and mayStartAgain counts each start it
 * grants. loggedIn, loginNotRecovered and a refused start reset that count.
 */
#include "relay/browser/ConsoleRecovery.h"

#include "common/platform/Timer.h"

ConsoleRecovery::ConsoleRecovery(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_restartTimer(std::make_unique<Timer>(clock, kRestartDelayMs))
    , m_loginTimer(std::make_unique<Timer>(clock, kRecoveredLoginLimitMs)) {
    // Stopping inside the handler makes each timer fire once per start() instead of repeating.
    connect(m_restartTimer.get(), &Timer::timeout, this, [this] {
        m_restartTimer->stop();
        emit restartDue();
    });
    connect(m_loginTimer.get(), &Timer::timeout, this, [this] {
        m_loginTimer->stop();
        emit loginLimitPassed();
    });
}

ConsoleRecovery::~ConsoleRecovery() = default;

void ConsoleRecovery::browserLost() {
    m_restartTimer->start();
    // The login limit runs from the first crash of a run, so a second crash before the login does
    // not give the page more time.
    if (!m_loginTimer->isActive())
        m_loginTimer->start();
}

void ConsoleRecovery::startFailed() {
    m_restartTimer->start();
}

bool ConsoleRecovery::mayStartAgain() {
    // With kMaxRestartsInRow at 3, the first three calls return true and bring the count to 3. The
    // fourth returns false and resets the count to 0.
    if (m_restartsInRow >= kMaxRestartsInRow) {
        m_restartsInRow = 0;
        m_loginTimer->stop();
        return false;
    }
    ++m_restartsInRow;
    ++m_recoveries;
    return true;
}

void ConsoleRecovery::loggedIn() {
    m_restartsInRow = 0;
    m_loginTimer->stop();
}

void ConsoleRecovery::loginNotRecovered() {
    m_restartsInRow = 0;
    m_restartTimer->stop();
}

void ConsoleRecovery::stop() {
    m_restartTimer->stop();
    m_loginTimer->stop();
}

void ConsoleRecovery::setRecoveredLoginLimit(int ms) {
    m_loginTimer->setInterval(ms);
}
