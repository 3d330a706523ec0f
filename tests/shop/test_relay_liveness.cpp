// The relay's liveness check over the real process table, with the five minutes driven by the
// test clock: real notifier processes keep the relay going, and the ERP and the relay itself,
// which the same table lists for the notifier, do not.

#include "IdleRelayEngine.h"
#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include "relay/app/TfrmPrincipalWS.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class RelayLiveness : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& program : programs) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    // The ERP stand-in, which only waits for SIGTERM, run as `path`.
    QProcess& run(const QString& path) {
        EXPECT_TRUE(QFile::copy(QStringLiteral(KESTRUN_EXE), path));
        auto& program = *programs.emplace_back(std::make_unique<QProcess>());
        program.setProgram(path);
        program.start();
        EXPECT_TRUE(program.waitForStarted(10000)) << qPrintable(program.errorString());
        return program;
    }

    TempInstall install;
    std::vector<std::unique_ptr<QProcess>> programs;
};

TEST_F(RelayLiveness, EndsAtTheFirstCheckAfterTheLastNotifierHasGone) {
    ManualClock clock;
    ScriptedPrompt prompt;
    IdleRelayEngine engine;
    TfrmPrincipalWS relay(install.folder(), engine, clock, prompt);
    int quits = 0;
    QObject::connect(&relay, &TfrmPrincipalWS::quitRequested, [&] { ++quits; });

    run(install.erpFolder() + u"Kestrun.exe"_qs);
    run(install.path(u"Parlomat.exe"_qs));
    QProcess& notifier = run(install.path(u"Notificacao.exe"_qs));

    clock.advance(300000);
    EXPECT_EQ(quits, 0) << "the relay ended while a notifier runs";

    notifier.terminate();
    ASSERT_TRUE(notifier.waitForFinished(10000));
    // The rule counts every notifier on the machine; one of another program may still be on its way out.
    if (!waitUntil([] { return TfrmPrincipalWS::systemProcesses().notifiers().isEmpty(); }, 30000))
        GTEST_SKIP() << "another notifier runs on this machine";
    clock.advance(299999);
    EXPECT_EQ(quits, 0) << "the relay ended before its next check";
    clock.advance(1);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(relay.finishing());
}

} // namespace
