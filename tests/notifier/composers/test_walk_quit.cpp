// Quitting the program while the e-mail walk waits on a transfer: the transfer is cancelled, the
// walk stops without a word, and the caller's wait does not spin.
#include "ScriptedPrompt.h"
#include "SmtpStandIn.h"
#include "TempInstall.h"

#include "common/platform/Clock.h"
#include "notifier/channels/ChannelContext.h"
#include "notifier/composers/EnvioEmail.h"
#include "notifier/composers/RealChannels.h"
#include "notifier/core/ErrorReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

TEST(WalkQuit, QuitDuringATransferCancelsItAndStopsTheWalk) {
    // The server takes the message and never answers; only the quit can end the first transfer
    // before the minute of the stall guard.
    SmtpStandIn::Options stalling;
    stalling.mode = u"stall"_qs;
    SmtpStandIn server(stalling);
    TempInstall install;
    ScriptedPrompt prompt;
    SystemClock clock;
    SmtpCanalEmail canal(ChannelContext{prompt, clock, install.folder(), [] { return true; }, 5, 60});
    EnvioEmail envio(canal, prompt);
    int panels = 0;
    envio.mostraProgresso = [&panels](const EnvioEmail::Progresso&) { ++panels; };
    const ContaEmail conta{u"loja@x.com"_qs, u"s"_qs,    u"1"_qs,       u"127.0.0.1"_qs,
                           u"0"_qs,          u"Loja"_qs, server.port(), u"1"_qs};
    const QList<Destinatario> clientes = {
        {u"ANA"_qs, u"01/01/1980"_qs, u"ana@x.com"_qs, QString()},
        {u"BIA"_qs, u"02/01/1980"_qs, u"bia@x.com"_qs, QString()},
        {u"CAU"_qs, u"03/01/1980"_qs, u"cau@x.com"_qs, QString()},
    };

    QElapsedTimer sinceQuit;
    qint64 returnedAfter = -1;
    bool walked = false;
    QObject context;
    QTimer::singleShot(0, &context, [&] {
        runReportingErrors(prompt, [&] {
            envio.envia(clientes, 3, u"<BODY>Oi</BODY>"_qs, u"Oi"_qs, conta);
            walked = true;
        });
        returnedAfter = sinceQuit.isValid() ? sinceQuit.elapsed() : -1;
        QCoreApplication::exit(0);
    });
    // The program's quit, while the first message hangs on the server.
    QTimer::singleShot(500, &context, [&] {
        sinceQuit.start();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();

    ASSERT_GE(returnedAfter, 0) << "the walk ended before the quit";
    EXPECT_LT(returnedAfter, 2000);
    EXPECT_FALSE(walked);
    EXPECT_EQ(panels, 1);
    EXPECT_TRUE(clock.quitting());
    // No failure per customer, no closing message, no error box.
    EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.shown.value(0).text.toStdString();
}
