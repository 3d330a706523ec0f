// When the console starts a crashed browser again and when it gives up, on a manual clock.
#include "ManualClock.h"

#include "relay/browser/ConsoleRecovery.h"

#include <gtest/gtest.h>

namespace {

class Recovery : public ::testing::Test {
protected:
    Recovery() {
        QObject::connect(&recovery, &ConsoleRecovery::restartDue, [this] { ++restarts; });
        QObject::connect(&recovery, &ConsoleRecovery::loginLimitPassed, [this] { ++loginsLost; });
    }

    ManualClock clock;
    ConsoleRecovery recovery{clock};
    int restarts = 0;
    int loginsLost = 0;
};

TEST_F(Recovery, ACrashIsFollowedByAStartAfterThePauseAndTheRunOfStartsHasALimit) {
    recovery.browserLost();
    clock.advance(ConsoleRecovery::kRestartDelayMs - 1);
    EXPECT_EQ(restarts, 0);
    clock.advance(1);
    EXPECT_EQ(restarts, 1);
    clock.advance(60000);
    EXPECT_EQ(restarts, 1) << "once per loss";

    // Starts that fail in a row: the fourth is not made, and the run begins again after that.
    for (int start = 1; start <= ConsoleRecovery::kMaxRestartsInRow; ++start) {
        EXPECT_TRUE(recovery.mayStartAgain()) << start;
        recovery.startFailed();
        clock.advance(ConsoleRecovery::kRestartDelayMs);
    }
    EXPECT_FALSE(recovery.mayStartAgain());
    EXPECT_EQ(recovery.recoveries(), ConsoleRecovery::kMaxRestartsInRow);
    EXPECT_TRUE(recovery.mayStartAgain());

    // A page that logs in ends the run.
    for (int start = 2; start <= ConsoleRecovery::kMaxRestartsInRow; ++start)
        recovery.mayStartAgain();
    recovery.loggedIn();
    EXPECT_TRUE(recovery.mayStartAgain());
}

TEST_F(Recovery, APageBroughtBackHasItsLimitToLogIn) {
    recovery.setRecoveredLoginLimit(20000);
    recovery.browserLost();
    clock.advance(19999);
    EXPECT_EQ(loginsLost, 0);
    recovery.browserLost(); // a second crash keeps the first one's limit
    clock.advance(1);
    EXPECT_EQ(loginsLost, 1);

    recovery.browserLost();
    clock.advance(10000);
    recovery.loggedIn();
    clock.advance(60000);
    EXPECT_EQ(loginsLost, 1);

    // The session's end: nothing more is started or timed.
    const int before = restarts;
    recovery.browserLost();
    recovery.stop();
    clock.advance(120000);
    EXPECT_EQ(restarts, before);
    EXPECT_EQ(loginsLost, 1);
}

} // namespace
