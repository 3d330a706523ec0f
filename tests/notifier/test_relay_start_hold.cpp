// When the notifier starts its relay again after the relay ended by itself: five minutes after it
// found another computer's relay holding the installation's lease; 1, 2, 5, 10 and 30 minutes after
// browser failures in a row; at once otherwise, and at once when the user asks.
#include "ManualClock.h"

#include "common/platform/RelayStateFile.h"
#include "notifier/core/RelayStartHold.h"

#include <gtest/gtest.h>

namespace {

using RelayStateFile::Estado;

RelayStateFile::ReadResult stateOf(const QString& computador, Estado estado, const QString& erro = {}) {
    RelayStateFile::ReadResult read;
    read.kind = RelayStateFile::ReadResult::Kind::Read;
    read.state.estado = estado;
    read.state.computador = computador;
    read.state.erro = erro;
    return read;
}

const RelayStateFile::ReadResult browserFails =
    stateOf(u"PC01"_qs, Estado::Encerrado, RelayStateFile::browserFailure(u"código 127"_qs));
const RelayStateFile::ReadResult otherHoldsLease = stateOf(u"PC-CAIXA"_qs, Estado::Conectado);

class Hold : public ::testing::Test {
protected:
    // The relay started at the clock's time has ended, leaving `left` in the state file: how many
    // whole seconds the next start waits (probed every second, up to an hour).
    int waitAfterEnd(const RelayStateFile::ReadResult& left) {
        hold.started(clock.now());
        clock.advance(2000);
        hold.running();
        clock.advance(20000); // it ran a while
        const QDateTime end = clock.now();
        int reads = 0;
        const auto read = [&] {
            ++reads;
            return left;
        };
        while (!hold.mayStart(clock.now(), read)) {
            if (end.secsTo(clock.now()) > 3600)
                return -1;
            clock.advance(1000);
        }
        EXPECT_EQ(reads, 1) << "the state is read once, when the end is noticed";
        return int(end.secsTo(clock.now()));
    }

    ManualClock clock;
    RelayStartHold hold{u"pc01.loja.local"_qs};
};

TEST_F(Hold, WaitsByHowTheRelayEnded) {
    struct Step {
        const char* name;
        RelayStateFile::ReadResult left;
        int waitSeconds;
    };
    const QList<Step> steps{
        {"another computer keeps the lease", otherHoldsLease, 5 * 60},
        {"and again", otherHoldsLease, 5 * 60},
        {"the browser does not start", browserFails, 60},
        {"twice in a row", browserFails, 2 * 60},
        {"three times", browserFails, 5 * 60},
        {"four times", browserFails, 10 * 60},
        {"five times", browserFails, 30 * 60},
        {"and from then on", browserFails, 30 * 60},
        {"a plain end starts again at once", stateOf(u"PC01"_qs, Estado::Desconectado), 0},
        {"and the browser's waits start over", browserFails, 60},
        {"another computer's relay ended in order", stateOf(u"PC-CAIXA"_qs, Estado::Encerrado), 0},
        {"another computer's error is not ours",
         stateOf(u"PC-CAIXA"_qs, Estado::Encerrado, RelayStateFile::browserFailure(u"x"_qs)), 0},
        {"no state file", RelayStateFile::ReadResult{}, 0},
    };
    for (const Step& step : steps)
        EXPECT_EQ(waitAfterEnd(step.left), step.waitSeconds) << step.name;
}

// "Conectar o WhatsAPP" starts the relay at once, whatever the wait, and the waits start over.
TEST_F(Hold, TheUsersStartWaitsForNothing) {
    for (int failures = 0; failures < 4; ++failures)
        waitAfterEnd(browserFails);
    hold.started(clock.now());
    hold.running();
    clock.advance(5000);
    EXPECT_FALSE(hold.mayStart(clock.now(), [] { return browserFails; }));
    EXPECT_EQ(clock.now().secsTo(hold.heldUntil()), 30 * 60);
    hold.userAsked(clock.now()); // the settings' button starts the relay itself
    EXPECT_FALSE(hold.heldUntil().isValid());
    // That relay's browser fails as well: the shortest wait again.
    clock.advance(1000);
    hold.running();
    clock.advance(20000);
    EXPECT_FALSE(hold.mayStart(clock.now(), [] { return browserFails; }));
    EXPECT_EQ(clock.now().secsTo(hold.heldUntil()), 60);
}

// A relay started detached shows among the processes a moment later: it is not started twice
// meanwhile, and one that never shows counts as ended.
TEST_F(Hold, ARelayIsGivenTimeToAppear) {
    hold.started(clock.now());
    int reads = 0;
    const auto read = [&] {
        ++reads;
        return otherHoldsLease;
    };
    clock.advance(RelayStartHold::kAppearMs - 300);
    EXPECT_FALSE(hold.mayStart(clock.now(), read));
    EXPECT_EQ(reads, 0);
    clock.advance(300);
    EXPECT_FALSE(hold.mayStart(clock.now(), read)) << "it ended on another computer's lease";
    EXPECT_EQ(reads, 1);
}

} // namespace
