/*
 * Tests WhatsAppMonitor, which warns about the relay on a temporary installation. Each case writes
 * the relay's state file and the waiting message files with set ages, moves a manual clock forward
 * and calls look(). It then checks whether a popup came and what the popup or the tooltip says. A
 * case's steps all go to one monitor in order, so what the monitor remembers between looks is
 * tested: one warning per incident, and a new warning when the backlog doubles. A new monitor
 * starts each case.
 */
#include "ManualClock.h"
#include "TempInstall.h"
#include "common/platform/RelayStateFile.h"
#include "notifier/core/WhatsAppMonitor.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using RelayStateFile::Estado;

namespace {

// The relay's states plus four cases that writeState handles differently. Unchanged leaves the
// previous file as it is, Missing leaves no file, Garbage writes bytes that are not a state file,
// and HalfWritten writes a valid state cut short.
enum class State {
    Iniciando,
    Conectado,
    AguardandoLogin,
    Desconectado,
    Encerrado,
    Reconectando,
    Unchanged, // the relay wrote nothing since the last look
    Missing,
    Garbage,
    HalfWritten
};

// Case tables fill a Step by position, in this field order. For example, {1, S::Conectado, 12, 30,
// false, u"...", 1} sets sentMinutes to 1. Fields left out keep these defaults.
struct Step {
    int minute = 0;               // when the notifier looks, in minutes from the start
    State state = State::Missing; // what the relay's state file says then, rewritten just now
    int waiting = 0;              // message files waiting
    int oldestMinutes = 0;        // age of the oldest of them
    bool popup = false;           // a warning is shown at this look
    const char16_t* says = u"";   // the warning or, without one, the tooltip contains this
    int sentMinutes = -1;         // how long ago the relay last sent (-1: never)
    int sinceMinutes = 60;        // how long the relay has been in its state
    int relayClockMinutes = 0;    // the relay computer's clock against the notifier's
    const char16_t* erro = u"";   // why the relay says it cannot work
};

// An alertaMinutos of 0 turns the warning off, as the "warning switched off" case expects no popup
// even with an hour-old backlog.
struct Case {
    const char* name;
    std::vector<Step> steps;
    int alertaMinutos = 10; // -1: the key is missing
};

class WhatsAppAlertTest : public ::testing::Test {
protected:
    // The monitor only reports when libcef.dll is in the installation.
    // SaysNothingWithoutTheRelayPackage removes it and expects an empty tooltip.
    void SetUp() override {
        QDir().mkpath(install.path(u"EnvioWhats/Enviados"_qs));
        install.writeFile(u"libcef.dll"_qs, "");
    }

    // A negative value leaves the settings file untouched. The case loop removes the file itself
    // for -1, because the install is shared by all cases and the previous case's file would
    // otherwise remain.
    void setAlertaMinutos(int minutes) {
        if (minutes >= 0)
            install.writeFile(u"confNotificacao.ini"_qs,
                              QStringLiteral("[WHATSAPP]\r\nAlertaMinutos=%1\r\n").arg(minutes).toLatin1());
    }

    // The state's times are set on the relay's clock, which is the notifier's clock moved by
    // relayClockMinutes. With relayClockMinutes -60 and sinceMinutes 5, desde lands 65 minutes and
    // atualizado 60 minutes before the notifier's now.
    void writeState(const Step& step) {
        const QString path = install.path(RelayStateFile::fileName());
        // Returning before the removal keeps the earlier file and its old atualizado, so later
        // looks see no rewrite by the relay.
        if (step.state == State::Unchanged)
            return;
        // The old file goes first, so Missing leaves none and Garbage and HalfWritten replace it
        // rather than add to it.
        QFile::remove(path);
        const QDateTime relayNow = clock.now().addSecs(60LL * step.relayClockMinutes);
        RelayStateFile::State s;
        s.desde = relayNow.addSecs(-60LL * step.sinceMinutes);
        s.atualizado = relayNow;
        if (step.sentMinutes >= 0)
            s.ultimoEnvio = relayNow.addSecs(-60LL * step.sentMinutes);
        s.computador = u"CAIXA01"_qs;
        s.erro = QString::fromUtf16(step.erro);
        switch (step.state) {
        case State::Iniciando:
            s.estado = Estado::Iniciando;
            break;
        case State::Conectado:
            s.estado = Estado::Conectado;
            break;
        case State::AguardandoLogin:
            s.estado = Estado::AguardandoLogin;
            break;
        case State::Desconectado:
            s.estado = Estado::Desconectado;
            break;
        case State::Encerrado:
            s.estado = Estado::Encerrado;
            break;
        case State::Reconectando:
            s.estado = Estado::Reconectando;
            break;
        case State::Unchanged:
        case State::Missing:
            return;
        case State::Garbage:
            install.writeFile(RelayStateFile::fileName(), "\x89PNG\r\n\x1a\n\x00\x00 garbage");
            return;
        case State::HalfWritten:
            // The first 40 bytes of a valid file stand for a file the relay was still writing.
            install.writeFile(RelayStateFile::fileName(), RelayStateFile::toBytes(s).left(40));
            return;
        }
        // Only the six real states reach this write. Every other case has already returned.
        ASSERT_TRUE(RelayStateFile::write(path, s));
    }

    // Clears the previous look's ANIVER files, then writes `count` new ones. File i is dated
    // max(0, oldestMinutes - i) minutes ago. For example, count 3 with oldest 12 gives ages of 12,
    // 11 and 10 minutes.
    void writeWaiting(int count, int oldestMinutes) {
        QDir folder(install.path(u"EnvioWhats"_qs));
        for (const QString& name : folder.entryList({u"ANIVER*"_qs}, QDir::Files))
            folder.remove(name);
        for (int i = 0; i < count; ++i) {
            const QString name = u"EnvioWhats/ANIVER11%1.ini"_qs.arg(30000000 + i);
            install.writeFile(name, "parabens\r\n");
            QFile file(install.path(name));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // The oldest first, the others a minute apart.
            file.setFileTime(clock.now().addSecs(-60LL * std::max(0, oldestMinutes - i)),
                             QFileDevice::FileModificationTime);
        }
    }

    TempInstall install;
    ManualClock clock;
};

TEST_F(WhatsAppAlertTest, OneWarningPerIncident) {
    using S = State;
    // The "backlog doubled" case warns at 3 files, then again only at 6 and at 12. The warning
    // repeats when the count reaches twice the count of the last warning. The "default delay
    // without the key" case warns at 10 minutes but not at 9.
    const Case cases[] = {
        {"connected and sending, with a backlog",
         {{1, S::Conectado, 12, 30, false, u"WhatsApp: conectado — 12 mensagens", 1}}},
        {"connected, nothing sent since the oldest arrived",
         {{1, S::Conectado, 3, 12, true, u"CAIXA01: conectado, mas nada foi enviado desde", 20}}},
        {"connected, never sent", {{1, S::Conectado, 2, 11, true, u"nada foi enviado desde"}}},
        {"connected, nothing sent, young backlog", {{1, S::Conectado, 2, 5, false, u"conectado — 2", 20}}},
        {"starting or waiting for the scan for less than the delay",
         {{1, S::Iniciando, 5, 20, false, u"WhatsApp: iniciando", -1, 1},
          {2, S::AguardandoLogin, 5, 21, false, u"aguardando leitura do QR code", -1, 2},
          {10, S::AguardandoLogin, 5, 29, true, u"aguardando QR code", -1, 10}}},
        {"starting judged on the relay's clock, an hour behind",
         {{1, S::AguardandoLogin, 5, 20, false, u"aguardando leitura", -1, 5, -60},
          {6, S::AguardandoLogin, 5, 25, true, u"aguardando QR code", -1, 10, -60}}},
        {"relay's clock behind: rewritten every minute, it is running",
         {{1, S::Conectado, 4, 20, false, u"conectado — 4", 0, 60, -4},
          {2, S::Conectado, 4, 21, false, u"conectado — 4", 0, 60, -4},
          {5, S::Conectado, 4, 24, false, u"conectado — 4", 0, 60, -4}}},
        {"relay's clock ahead: not rewritten for over three minutes, it has stopped",
         {{1, S::Conectado, 4, 20, false, u"conectado — 4", 0, 60, 3},
          {4, S::Unchanged, 4, 23, false, u"conectado — 4"},
          {5, S::Unchanged, 4, 24, true, u"Parlomat não está em execução"}}},
        {"disconnected, young backlog", {{1, S::Desconectado, 3, 5, false, u"desconectado desde"}}},
        {"waiting for the scan, old backlog, then the same incident later",
         {{1, S::AguardandoLogin, 12, 11, true, u"12 mensagens aguardando desde"},
          {2, S::AguardandoLogin, 13, 12, false, u"aguardando leitura do QR code desde"},
          {30, S::Desconectado, 15, 40, false}}},
        {"reconnected and drained, then disconnected again",
         {{1, S::Desconectado, 2, 15, true, u"CAIXA01: desconectado"},
          {2, S::Conectado, 1, 16, false},
          {3, S::Conectado, 0, 0, false, u"WhatsApp: conectado"},
          {4, S::AguardandoLogin, 1, 12, true, u"1 mensagem aguardando"}}},
        {"connected again but not drained is the same incident",
         {{1, S::Desconectado, 2, 15, true},
          {2, S::Conectado, 2, 16, false},
          {3, S::Desconectado, 3, 17, false}}},
        {"backlog doubled",
         {{1, S::AguardandoLogin, 3, 11, true},
          {2, S::AguardandoLogin, 5, 12, false},
          {3, S::AguardandoLogin, 6, 13, true, u"6 mensagens"},
          {4, S::AguardandoLogin, 11, 14, false},
          {5, S::AguardandoLogin, 12, 15, true}}},
        {"orderly stop", {{1, S::Encerrado, 4, 20, true, u"não está em execução"}}},
        {"bringing a crashed browser back",
         {{1, S::Reconectando, 2, 5, false, u"WhatsApp: reconectando desde"}}},
        {"connected, but the queue database refuses writes",
         {{1, S::Conectado, 0, 0, false,
           u"WhatsApp: conectado — Erro: banco de dados da fila não grava: disco cheio", 0, 60, 0,
           u"banco de dados da fila não grava: disco cheio"},
          {2, S::Conectado, 3, 12, true,
           u"Parlomat em CAIXA01: Erro: banco de dados da fila não grava: disco cheio", 0, 60, 0,
           u"banco de dados da fila não grava: disco cheio"}}},
        {"ended because the browser does not start",
         {{1, S::Encerrado, 2, 11, true,
           u"Parlomat em CAIXA01: Erro: o navegador não inicia: terminou com o código 1", -1, 60, 0,
           u"o navegador não inicia: terminou com o código 1"}}},
        {"no state while files wait", {{1, S::Missing, 1, 11, true, u"não está em execução"}}},
        {"no state and nothing waits",
         {{1, S::Missing, 0, 0, false, u"WhatsApp: Parlomat não está em execução"}}},
        {"warning switched off", {{1, S::Desconectado, 12, 60, false}}, 0},
        {"delay from the settings", {{1, S::Desconectado, 1, 3, true}}, 2},
        {"default delay without the key",
         {{1, S::Desconectado, 1, 9, false}, {2, S::Desconectado, 1, 10, true}},
         -1},
        {"garbage state file", {{1, S::Garbage, 12, 60, false, u"WhatsApp: estado desconhecido"}}},
        {"half-written state file", {{1, S::HalfWritten, 12, 60, false, u"estado desconhecido"}}},
    };
    // Each case starts from a fresh clock time. The installation is shared, so the first step of
    // each case must rewrite or remove the state file, and no case starts with Unchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock start;
        clock.setNow(start.now());
        setAlertaMinutos(c.alertaMinutos);
        if (c.alertaMinutos < 0)
            QFile::remove(install.path(u"confNotificacao.ini"_qs));
        // A new monitor per case keeps one case's incident from silencing the next case's warning.
        WhatsAppMonitor monitor(install.folder(), clock);
        int minute = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.minute);
            // Step minutes count from the case's start. The clock moves by the difference, so a
            // step at minute 30 after one at minute 2 advances 28 minutes.
            clock.advance(qint64(step.minute - minute) * 60000);
            minute = step.minute;
            writeState(step);
            writeWaiting(step.waiting, step.oldestMinutes);
            const auto outcome = monitor.look();
            // On a mismatch, the popup's text is printed to show what was warned about.
            EXPECT_EQ(outcome.popup.has_value(), step.popup)
                << outcome.popup.value_or(QString()).toStdString();
            const QString says = QString::fromUtf16(step.says);
            // The expected words are looked for in the popup when there is one, otherwise in the
            // tooltip. An empty `says` is found in either, so it checks nothing.
            const QString shown = outcome.popup.value_or(outcome.toolTipLine);
            EXPECT_TRUE(shown.contains(says)) << shown.toStdString() << " / " << says.toStdString();
            // While the relay package is present, every look yields a tooltip line, whatever the
            // state file holds.
            EXPECT_FALSE(outcome.toolTipLine.isEmpty());
        }
    }
}

// The popup puts the backlog line and the relay line apart with a carriage return. The tooltip is
// a single line that joins the state and the backlog with a dash.
TEST_F(WhatsAppAlertTest, WarningTextAndTooltip) {
    setAlertaMinutos(10);
    // The other Step fields keep their defaults: sinceMinutes 60, the relay's clock equal to the
    // notifier's, and no send.
    writeState({.state = State::AguardandoLogin}); // since an hour ago: 08:00
    writeWaiting(12, 25);                          // the oldest from 08:35
    WhatsAppMonitor monitor(install.folder(), clock);
    const auto outcome = monitor.look();
    ASSERT_TRUE(outcome.popup);
    EXPECT_EQ(*outcome.popup,
              u"12 mensagens aguardando desde 08:35\rParlomat em CAIXA01: aguardando QR code"_qs);
    EXPECT_EQ(outcome.toolTipLine,
              u"WhatsApp: aguardando leitura do QR code desde 08:00 — 12 mensagens aguardando"_qs);
}

// When connected, the relay line names the time of the last send rather than the state's start.
TEST_F(WhatsAppAlertTest, WarningWhenConnectedButNothingGoesOut) {
    setAlertaMinutos(10);
    writeState({.state = State::Conectado, .sentMinutes = 20}); // the last send at 08:40
    writeWaiting(3, 12);                                        // the oldest from 08:48
    WhatsAppMonitor monitor(install.folder(), clock);
    const auto outcome = monitor.look();
    ASSERT_TRUE(outcome.popup);
    EXPECT_EQ(*outcome.popup,
              u"3 mensagens aguardando desde 08:48\rParlomat em CAIXA01: conectado, mas nada foi "
              u"enviado desde 08:40"_qs);
}

// With the package marker gone, even a disconnected relay with an hour-old backlog gives neither
// popup nor tooltip.
TEST_F(WhatsAppAlertTest, SaysNothingWithoutTheRelayPackage) {
    QFile::remove(install.path(u"libcef.dll"_qs));
    writeState({.state = State::Desconectado});
    writeWaiting(5, 60);
    WhatsAppMonitor monitor(install.folder(), clock);
    const auto outcome = monitor.look();
    EXPECT_FALSE(outcome.popup);
    EXPECT_TRUE(outcome.toolTipLine.isEmpty());
}

// A running relay that counts gives its last day on a second line; a stopped one or an older one
// that does not count gives none.
TEST_F(WhatsAppAlertTest, TooltipTellsTheLastDaysCounts) {
    // Counts are ordered as sent, delivered, read, not delivered, without WhatsApp, and
    // unsubscribed. The first three always show, even at 0. The last three are left out at 0. A
    // count of 1 takes the singular form. A stopped relay's counts are not shown.
    const struct {
        Estado estado;
        std::optional<RelayStateFile::Contagens> contagens;
        const char16_t* tooltip;
    } cases[] = {
        {Estado::Conectado, RelayStateFile::Contagens{120, 100, 40, 2, 1, 3},
         u"WhatsApp: conectado\nÚltimas 24 h: 120 enviadas, 100 entregues, 40 lidas, 2 não entregues, "
         u"1 sem WhatsApp, 3 descadastros"},
        {Estado::Conectado, RelayStateFile::Contagens{1, 1, 1, 1, 0, 1},
         u"WhatsApp: conectado\nÚltimas 24 h: 1 enviada, 1 entregue, 1 lida, 1 não entregue, 1 descadastro"},
        {Estado::Conectado, RelayStateFile::Contagens{},
         u"WhatsApp: conectado\nÚltimas 24 h: 0 enviadas, 0 entregues, 0 lidas"},
        {Estado::Conectado, std::nullopt, u"WhatsApp: conectado"},
        {Estado::Encerrado, RelayStateFile::Contagens{5, 5, 5, 0, 0, 0},
         u"WhatsApp: Parlomat não está em execução"},
    };
    // Each case overwrites the state file and uses a new monitor. No message files are written
    // here, so the tooltip carries no backlog part.
    for (const auto& c : cases) {
        RelayStateFile::State s;
        s.estado = c.estado;
        s.desde = clock.now().addSecs(-3600);
        s.atualizado = clock.now();
        s.contagens24h = c.contagens;
        ASSERT_TRUE(RelayStateFile::write(install.path(RelayStateFile::fileName()), s));
        WhatsAppMonitor monitor(install.folder(), clock);
        EXPECT_EQ(monitor.look().toolTipLine, QString::fromUtf16(c.tooltip));
    }
}

} // namespace
