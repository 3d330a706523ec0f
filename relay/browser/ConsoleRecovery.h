#pragma once

#include <QObject>

#include <memory>

class Clock;
class Timer;

// When the console starts a crashed browser again, and when it gives up: a pause before each start,
// at most kMaxRestartsInRow starts in a row that do not bring the page back to its login, and a
// limit for a page brought back to log in with its kept login. The console decides whether a start
// applies at all (it still has its session) and what giving up means.
class ConsoleRecovery : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestartDelayMs = 1000;
    static constexpr int kMaxRestartsInRow = 3;
    static constexpr int kRecoveredLoginLimitMs = 90000;

    explicit ConsoleRecovery(Clock& clock, QObject* parent = nullptr);
    ~ConsoleRecovery() override;

    // The browser crashed: a start follows the pause, and the page has the login limit to log in.
    void browserLost();
    // A start made during a recovery failed: another follows the pause.
    void startFailed();
    // A start is due (restartDue): true when it may be made, and it counts; false once too many
    // starts in a row have not reached the login, which ends this run of starts.
    bool mayStartAgain();
    // The page has logged in: the run of starts is over.
    void loggedIn();
    // The page came back without its login: no more starts in this run.
    void loginNotRecovered();
    // The session ends: nothing more is started or timed.
    void stop();

    // Shortens kRecoveredLoginLimitMs (tests).
    void setRecoveredLoginLimit(int ms);
    // How often a browser was started again, in all.
    int recoveries() const { return m_recoveries; }

signals:
    void restartDue();
    // The page brought back has not logged in within the limit.
    void loginLimitPassed();

private:
    std::unique_ptr<Timer> m_restartTimer;
    std::unique_ptr<Timer> m_loginTimer;
    int m_restartsInRow = 0;
    int m_recoveries = 0;
};
