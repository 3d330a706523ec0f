/*
 * Drives the tray window TfrmPrincipal through a ManualClock, so timers fire at exactly the
 * advanced times, and a ScriptedPrompt that records every message shown. The list windows and the
 * history opener only record what they are asked to open. The tests cover start-up folders,
 * settings, default letters and the copy of the relay program. They also cover the 15-second first
 * check and the 200-second rotation of due-today pop-ups, the copy-data channel, the result
 * watcher that marks announced files with NTF, relay restarts, quitting with the ERP program, and
 * red warnings from relay state and send history. Tests that need a file operation to fail change
 * modes with chmod under FileModesObeyed, then restore them so the temporary install can be
 * cleaned up.
 */
#include "FileModesObeyed.h"
#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/history/HistoryFiles.h"
#include "common/platform/CopyDataChannel.h"
#include "common/platform/RelayStateFile.h"
#include "common/process/ProcessTable.h"
#include "common/text/RelayCopyName.h"
#include "notifier/core/CopyDataMessage.h"
#include "notifier/core/DefaultLetters.h"
#include "notifier/core/ListWindows.h"
#include "notifier/core/SingleInstance.h"
#include "notifier/history/HistoryOpener.h"
#include "notifier/tray/PopupWindow.h"
#include "notifier/tray/TfrmPrincipal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <future>

#include <sys/stat.h>

// Registers the embedded resources; the suite calls it once before any window is built.
void qorvaInitResources();

namespace {

// Records the name of each form it is asked to open. Tests set blocking to make the window skip
// its checks.
class FakeWindows final : public ListWindows {
public:
    void open(FormTarget form) override { opened << formName(form); }
    bool blocksChecks() const override { return blocking; }
    void openSettings() override { opened << u"settings"_qs; }
    QStringList opened;
    bool blocking = false;
};

// Records "all", the customer name, or the first phone followed by the message id, so a test can
// tell which history view was asked for.
class FakeHistory final : public HistoryOpener {
public:
    void openAll() override { opened << u"all"_qs; }
    void openCustomer(const HistoryCustomer& customer) override { opened << customer.nome; }
    void openMessage(const HistoryFocus& focus) override {
        // value(0) gives an empty string when there are no phones, instead of indexing out of
        // range.
        opened << focus.customer.telefones.value(0) + u' ' + focus.id;
    }
    QStringList opened;
};

// Returns an empty array for a missing or unreadable file, so a comparison with the expected
// contents fails instead of throwing.
QByteArray file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stand-in process started under `name` from `folder`; ended and reaped when it goes.
class StandIn {
public:
    // Copies the helper program to the given name and starts it, so the process table shows a
    // process of that name running from that folder.
    StandIn(const QString& folder, const QString& name)
        : m_path(folder + name) {
        // QFile::copy does not overwrite an existing file, so any earlier file of that name is
        // removed first.
        QFile::remove(m_path);
        QFile::copy(QStringLiteral(QORVA_PROCESS_HELPER), m_path);
        m_process.start(m_path, {});
        m_process.waitForStarted();
    }
    ~StandIn() { stop(); }
    // Waiting for the killed process to finish reaps it, so a process count taken afterwards no
    // longer sees it.
    void stop() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QString m_path;
    QProcess m_process;
};

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qorvaInitResources(); }

    void TearDown() override {
        // Whatever the window started on its own (the relay copy) ends with the test.
        killtask(relayCopyName(install.folder()));
    }

    std::unique_ptr<TfrmPrincipal> start() {
        // A relay copy that already exists keeps start-up from ending running relays.
        if (!QFile::exists(install.path(relayCopyName(install.folder()))))
            install.writeFile(relayCopyName(install.folder()), "copy");
        // The window shares the fixture's clock and prompt, so tests advance time and read the
        // shown messages through them.
        auto principal = std::make_unique<TfrmPrincipal>(install.folder(), clock, prompt);
        principal->setListWindows(&windows);
        EXPECT_TRUE(principal->startUp());
        return principal;
    }

    QString today() const { return clock.today().toString(u"dd/MM/yyyy"_qs); }

    // Writes a header dated today, the given number of records and an empty closing line. The
    // count is then records + 1, and the pop-up shows the number of records: 2 records count 3,
    // and the pop-up reads "2 conta(s)".
    void writeExport(const QString& name, int records) {
        QStringList lines{today() + u"|LOJA X"};
        for (int i = 0; i < records; ++i)
            lines << today() + u"|CLIENTE " + QString::number(i) + u"|10,00|BOLETO|1|2|BANCO|1|11987654321";
        lines << QString();
        install.writeFile(name, ansiLines(lines));
    }

    QString popupText(TfrmPrincipal& p) {
        return p.currentPopup() ? p.currentPopup()->mensagem() : QString();
    }

    TempInstall install;
    ManualClock clock;
    ScriptedPrompt prompt;
    FakeWindows windows;
};

} // namespace

// The name is a fixed prefix, then the first folder below the root, then ".exe". Backslash paths
// give the same name, spaces are kept, and the root alone adds nothing.
TEST(RelayCopyName, TakesTheFirstFolderBelowTheRoot) {
    EXPECT_EQ(relayCopyName(u"/QORVA/Sistemas/Notificacao/"_qs), u"ParlomatQORVA.exe");
    EXPECT_EQ(relayCopyName(u"C:\\QORVA\\Sistemas\\Notificacao\\"_qs), u"ParlomatQORVA.exe");
    EXPECT_EQ(relayCopyName(u"/"_qs), u"Parlomat.exe");
    EXPECT_EQ(relayCopyName(u"/Loja Nova/Notificacao/"_qs), u"ParlomatLoja Nova.exe");
}

// Only the first row counts. The others run from another folder, belong to another user, have no
// folder, or are another program. The lowercase folder finds none, so the folder comparison is
// case-sensitive.
TEST(SingleInstance, CountsOnlyThisUsersNotifiersFromThisFolder) {
    const QString folder = u"/QORVA/Sistemas/Notificacao/"_qs;
    auto row = [](const QString& exe, const QString& path, const QString& owner) {
        return ProcessRow{exe, path, 1, owner, u"maria"_qs, QString(), QString()};
    };
    const ProcessTable table{
        row(u"Notificacao.exe"_qs, folder + u"Notificacao.exe", u"maria"_qs),
        row(u"Notificacao.exe"_qs, u"/OUTRA/Notificacao/Notificacao.exe"_qs, u"maria"_qs),
        row(u"Notificacao.exe"_qs, folder + u"Notificacao.exe", u"joao"_qs),
        row(u"Notificacao.exe"_qs, u"Notificacao.exe"_qs, u"maria"_qs),
        row(u"Kestrun.exe"_qs, folder + u"Notificacao.exe", u"maria"_qs),
    };
    EXPECT_EQ(notifierInstances(table, folder), 1);
    EXPECT_EQ(notifierInstances(table, u"/qorva/sistemas/notificacao/"_qs), 0);
}

// Start-up waits 3000 ms on the clock, creates the four folders, copies the relay program under
// its per-folder name and writes the settings with sound on. It starts only the 15-second
// notification timer and appends one line to the existing log. Letters the user already has are
// left alone, and the missing ones out of the six defaults are written.
TEST_F(MainWindowTest, StartUpLaysOutFoldersSettingsLettersAndTheRelayCopy) {
    install.writeFile(u"Parlomat.exe"_qs, "relay program");
    install.writeFile(u"Cartas/WhatsAPP/ANIVER 1.txt"_qs, "mine");
    install.writeFile(u"log.txt"_qs, "");
    TfrmPrincipal principal(install.folder(), clock, prompt);
    ASSERT_TRUE(principal.startUp());

    EXPECT_EQ(clock.waited(), 3000);
    for (const char* dir : {"EnvioWhats", "EnvioWhats/Enviados", "EnvioWhats/NaoEnviados", "Cartas/WhatsAPP"})
        EXPECT_TRUE(QDir(install.path(QString::fromLatin1(dir))).exists()) << dir;
    EXPECT_EQ(principal.Pasta, install.path(u"EnvioWhats/"_qs));
    EXPECT_EQ(principal.vnomewhats, relayCopyName(install.folder()));
    EXPECT_EQ(file(install.path(principal.vnomewhats)), "relay program");
    EXPECT_EQ(file(install.path(u"confNotificacao.ini"_qs)), "[CONFIGURACAO]\r\nATIVASOM=S\r\n");
    EXPECT_TRUE(principal.tray().soundChecked());
    EXPECT_TRUE(principal.timerNotificacao().isActive());
    EXPECT_EQ(principal.timerNotificacao().interval(), 15000);
    EXPECT_FALSE(principal.timerArquivos().isActive());
    EXPECT_EQ(file(install.path(u"log.txt"_qs)),
              "020 enviar arquivo do whats desabilitado nas configuracoes \r\n");

    // The letters a user has edited stay; the missing ones are written as shipped.
    EXPECT_EQ(file(install.path(u"Cartas/WhatsAPP/ANIVER 1.txt"_qs)), "mine");
    EXPECT_EQ(file(install.path(u"Cartas/WhatsAPP/ANIVER 2.txt"_qs)),
              "PARAB\xC9NS $$PRIM_NOME! Que todos os seus sonhos sejam realizados e todos os seus desejos "
              "alcan\xE7"
              "ados.Feliz Aniversario!\r\n");
    const QByteArray modelo3 = file(install.path(u"Cartas/WhatsAPP/Modelo3Cob.txt"_qs));
    EXPECT_TRUE(modelo3.startsWith("$$PRIM_NOME! V. Sa. esta com seu debito vencido h\xE1 meses."));
    EXPECT_EQ(modelo3.count('\x8D'), 5);
    EXPECT_TRUE(modelo3.contains("sua(s)prestacao(s), muito a \r\ncontragosto"));
    EXPECT_TRUE(modelo3.endsWith("\r\n\r\nAtenciosamente\r\n[nomemp]\r\n"));
    const QByteArray modelo1 = file(install.path(u"Cartas/WhatsAPP/Modelo1Cob.txt"_qs));
    EXPECT_TRUE(modelo1.endsWith("o presente aviso fica sem efeito.\r\n\r\n"));
    EXPECT_EQ(modelo1.count("\r\n"), 5);
    EXPECT_EQ(defaultLetters().size(), 6);
}

// mkpath fails with ENOTDIR because a file stands where the parent folder should be. The message
// ends start-up before the timer starts or the settings file is written.
TEST_F(MainWindowTest, StartUpEndsWithAMessageWhenTheSystemRefusesAFolder) {
    // A file where the letters folder's parent should be: the system refuses the folder.
    install.writeFile(u"Cartas"_qs, "not a folder");
    install.writeFile(relayCopyName(install.folder()), "copy");
    TfrmPrincipal principal(install.folder(), clock, prompt);
    EXPECT_FALSE(principal.startUp());
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    EXPECT_EQ(
        prompt.shown[0].text,
        u"Não é possível executar o sistema de notificação! Erro ao criar a estrutura de pastas, erro: " +
            install.path(u"Cartas/WhatsAPP/"_qs) + u": " + qt_error_string(ENOTDIR) +
            u" Verifique as permissões do Windows  ");
    EXPECT_FALSE(principal.timerNotificacao().isActive()) << "start-up went on";
    EXPECT_FALSE(QFile::exists(install.path(u"confNotificacao.ini"_qs))) << "start-up went on";
}

TEST_F(MainWindowTest, StartUpEndsWithAMessageWhenTheLettersCannotBeWritten) {
    // The letters folder is there but takes no file.
    ASSERT_TRUE(QDir().mkpath(install.path(u"Cartas/WhatsAPP"_qs)));
    const QByteArray letters = QFile::encodeName(install.path(u"Cartas/WhatsAPP"_qs));
    ::chmod(letters.constData(), 0500);
    install.writeFile(relayCopyName(install.folder()), "copy");
    TfrmPrincipal principal(install.folder(), clock, prompt);
    {
        const FileModesObeyed obeyed;
        EXPECT_FALSE(principal.startUp());
    }
    ::chmod(letters.constData(), 0700);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QStringLiteral(
        u"Não é possível executar o sistema de notificação! Erro ao criar arquivos de envio, erro: ")));
    EXPECT_TRUE(prompt.shown[0].text.endsWith(QStringLiteral(u" Verifique as permissões do Windows  ")));
}

// With mode 0200, the source can be written but not read, so the copy fails. Start-up reports it
// once and still waits and starts the timer.
TEST_F(MainWindowTest, ARelayCopyThatCannotBeMadeIsReportedAndStartUpGoesOn) {
    install.writeFile(u"Parlomat.exe"_qs, "relay program");
    const QByteArray program = QFile::encodeName(install.path(u"Parlomat.exe"_qs));
    ::chmod(program.constData(), 0200);
    TfrmPrincipal principal(install.folder(), clock, prompt);
    {
        const FileModesObeyed obeyed;
        EXPECT_TRUE(principal.startUp());
    }
    ::chmod(program.constData(), 0600);
    EXPECT_FALSE(QFile::exists(install.path(principal.vnomewhats)));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(u"Não foi possível copiar " +
                                                install.path(u"Parlomat.exe"_qs) + u" para " +
                                                principal.vnomewhats + u": "))
        << prompt.shown[0].text.toStdString();
    EXPECT_EQ(clock.waited(), 3000);
    EXPECT_TRUE(principal.timerNotificacao().isActive()) << "start-up did not go on";
}

TEST_F(MainWindowTest, SoundSettingOnlyCapitalNSwitchesItOff) {
    // Only an upper-case N, with surrounding spaces ignored, turns sound off. "n" and an empty
    // value leave it on.
    for (const auto& [value, ticked] : {std::pair{"n", true}, std::pair{" N ", false}, std::pair{"", true}}) {
        install.writeFile(u"confNotificacao.ini"_qs,
                          QByteArray("[CONFIGURACAO]\r\nATIVASOM=") + value + "\r\n");
        auto principal = start();
        EXPECT_EQ(principal->tray().soundChecked(), ticked) << value;
    }
    auto principal = start();
    ASSERT_TRUE(principal->tray().soundChecked());
    // Each trigger flips the check and writes N or S back to the settings file.
    principal->tray().action(QStringLiteral(u"Ativar som na notificação"))->trigger();
    EXPECT_FALSE(principal->tray().soundChecked());
    EXPECT_EQ(principal->carregaChaveINI(u"confNotificacao.ini"_qs, u"CONFIGURACAO"_qs, u"ATIVASOM"_qs),
              u"N");
    principal->tray().action(QStringLiteral(u"Ativar som na notificação"))->trigger();
    EXPECT_TRUE(principal->tray().soundChecked());
    EXPECT_EQ(principal->carregaChaveINI(u"confNotificacao.ini"_qs, u"CONFIGURACAO"_qs, u"ATIVASOM"_qs),
              u"S");
}

// The settings file is made write-only, so the toggle cannot read it. The file keeps its bytes,
// the check stays on and one error is shown.
TEST_F(MainWindowTest, ASettingsFileThatCannotBeReadIsReportedAndKept) {
    const QByteArray settings("[EMAIL]\r\nEmail=loja@example.com\r\n[CONFIGURACAO]\r\nATIVASOM=S\r\n");
    install.writeFile(u"confNotificacao.ini"_qs, settings);
    auto principal = start();
    const QByteArray path = QFile::encodeName(install.path(u"confNotificacao.ini"_qs));
    ::chmod(path.constData(), 0200);
    {
        const FileModesObeyed obeyed;
        principal->tray().action(QStringLiteral(u"Ativar som na notificação"))->trigger();
    }
    ::chmod(path.constData(), 0600);
    EXPECT_EQ(install.readFile(u"confNotificacao.ini"_qs), settings);
    EXPECT_TRUE(principal->tray().soundChecked());
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(u"Não foi possível gravar a configuração ATIVASOM em " +
                                                install.path(u"confNotificacao.ini"_qs) + u": "))
        << prompt.shown[0].text.toStdString();
}

// The first check fires at exactly 15000 ms, and then the interval becomes 200000 ms. The rotation
// goes receivables, payables, rentals, birthdays and back to receivables, with one pop-up per
// tick.
TEST_F(MainWindowTest, RotationShowsOnePopupPerTickStartingWithReceivables) {
    writeExport(u"Aniversariantes.txt"_qs, 3);
    writeExport(u"ContasaReceb.txt"_qs, 2);
    writeExport(u"ContasaPagar.txt"_qs, 1);
    writeExport(u"Locacao.txt"_qs, 4);
    auto principal = start();

    clock.advance(14999);
    EXPECT_EQ(principal->currentPopup(), nullptr);
    clock.advance(1);
    EXPECT_EQ(popupText(*principal), u"Existe(m) 2 conta(s) a receber hoje!\rClique aqui para visualizar!");
    EXPECT_EQ(principal->timerNotificacao().interval(), 200000);
    EXPECT_EQ(principal->tag(), 3);

    const QStringList expected{
        u"Existe(m) 1 conta(s) a pagar hoje!\rClique aqui para visualizar!"_qs,
        QStringLiteral(u"Existem, 4 locações para hoje!\rClique aqui para visualizar!"),
        QStringLiteral(u"Temos 3 aniversariante(s) hoje!\rClique aqui para desejar os parabéns!"),
        u"Existe(m) 2 conta(s) a receber hoje!\rClique aqui para visualizar!"_qs};
    for (const QString& text : expected) {
        clock.advance(200000);
        EXPECT_EQ(popupText(*principal), text);
    }
}

// The first tick shows nothing even with a birthday due, and the birthday pop-up comes on the next
// tick, 200 s later.
TEST_F(MainWindowTest, TheBirthdayFileIsFirstReadAtTheSecondTick) {
    writeExport(u"Aniversariantes.txt"_qs, 1);
    auto principal = start();
    clock.advance(15000);
    EXPECT_EQ(principal->currentPopup(), nullptr);
    EXPECT_EQ(principal->tag(), 1);
    clock.advance(200000);
    EXPECT_EQ(principal->currentPopup()->form(), FormTarget::NiverCliente);
}

// While a list window blocks, the tick shows nothing but tag still moves to 2. The interval stays
// 15000 ms, so the next tick 15 s later shows the pop-up.
TEST_F(MainWindowTest, AVisibleListWindowPausesTheChecks) {
    writeExport(u"ContasaReceb.txt"_qs, 1);
    auto principal = start();
    windows.blocking = true;
    clock.advance(15000);
    EXPECT_EQ(principal->currentPopup(), nullptr);
    EXPECT_EQ(principal->tag(), 2);
    windows.blocking = false;
    clock.advance(15000);
    EXPECT_NE(principal->currentPopup(), nullptr);
}

// A folder named like the receivables file makes its read fail. The error is shown once, the timer
// keeps running and the next tick moves on to payables.
TEST_F(MainWindowTest, AnUnreadableExportFileIsReportedAndTheRotationGoesOn) {
    QDir().mkpath(install.path(u"ContasaReceb.txt"_qs));
    writeExport(u"ContasaPagar.txt"_qs, 1);
    auto principal = start();
    clock.advance(15000);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    EXPECT_TRUE(principal->timerNotificacao().isActive());
    clock.advance(200000);
    EXPECT_EQ(principal->currentPopup()->form(), FormTarget::ContasPagar);
}

TEST_F(MainWindowTest, PopupClicksAndMenuEntriesOpenTheirWindows) {
    auto principal = start();
    // Shows a pop-up directly, so its activation can be tested without the rotation.
    principal->MostraPopUp(u"t"_qs, u"m"_qs, FormTarget::ContasReceber, true, QString());
    QSignalSpy quit(principal.get(), &TfrmPrincipal::quitRequested);
    emit principal->currentPopup()->activated(FormTarget::ContasReceber);
    for (const char* caption : {"Aniversariantes", "Contas a Pagar", "Contas a Receber"})
        principal->tray().action(QString::fromUtf8(caption))->trigger();
    principal->tray().action(QStringLiteral(u"Locações"))->trigger();
    principal->tray().action(QStringLiteral(u"Configuração de Email e SMS"))->trigger();
    // The pop-up's activation comes first, then the menu entries in the order they were triggered.
    EXPECT_EQ(windows.opened,
              (QStringList{u"frmContasReceber"_qs, u"frmNiverCliente"_qs, u"frmContasPagar"_qs,
                           u"frmContasReceber"_qs, u"formLocacoes"_qs, u"settings"_qs}));
    principal->tray().action(u"Sair"_qs)->trigger();
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(MainWindowTest, CopyDataAnnouncesSentDocuments) {
    auto principal = start();
    // An accepted message returns 999 and shows a green pop-up aimed at the sent documents.
    EXPECT_EQ(principal->WMCopyData(buildCopyDataMessage(u"ENVIADO"_qs, u"nota123.pdf"_qs)), 999);
    EXPECT_EQ(popupText(*principal),
              u"Documento enviado pelo WhatsAPPnota123.pdf\rClique aqui para visualizar!");
    EXPECT_EQ(principal->currentPopup()->complemento(), u"verde");
    EXPECT_EQ(principal->currentPopup()->form(), FormTarget::Enviados);
    principal->currentPopup()->close();
    QCoreApplication::processEvents();

    // A lower-case status still returns 999 but shows no pop-up. An empty document or a block cut
    // to 101 bytes returns 0.
    EXPECT_EQ(principal->WMCopyData(buildCopyDataMessage(u"enviado"_qs, u"nota123.pdf"_qs)), 999);
    EXPECT_EQ(principal->WMCopyData(buildCopyDataMessage(u"ENVIADO"_qs, QString())), 0);
    EXPECT_EQ(principal->WMCopyData(buildCopyDataMessage(u"ENVIADO"_qs, u"x"_qs).left(101)), 0);
    EXPECT_EQ(principal->currentPopup(), nullptr);

    // The same block through the channel another program uses.
    auto answer = std::async(std::launch::async, [name = principal->copyDataChannelName()] {
        qint32 result = 0;
        return CopyDataChannel::send(name, buildCopyDataMessage(u"ENVIADO"_qs, u"a.pdf"_qs), result, 5000)
                   ? result
                   : -1;
    });
    while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(answer.get(), 999);
}

// Lengths above 50 are read as 50. Setting the first byte to 200 makes the status read 50
// characters, and a 50-byte block is too short to parse.
TEST(CopyDataMessage, LengthsAboveFiftyReadAsFifty) {
    QByteArray block = buildCopyDataMessage(u"ENVIADO"_qs, QString(60, u'x'));
    EXPECT_EQ(parseCopyDataMessage(block)->document.size(), 50);
    block[0] = char(200);
    EXPECT_EQ(parseCopyDataMessage(block)->status.size(), 50);
    EXPECT_FALSE(parseCopyDataMessage(block.left(50)));
}

// Result files end in ".terminal_user", matched without regard to case, while another station's
// file is left untouched. Each announced file is renamed with NTF appended. When that name is
// taken, the older mark becomes NTF2. The relay process must be running for anything to be
// announced.
TEST_F(MainWindowTest, TheWatcherAnnouncesResultsForThisWorkstationOnceEach) {
    install.writeFile(u"libcef.dll"_qs, "");
    auto principal = start();
    const QString mine = u"." + principal->eTerminal + u'_' + principal->eUsuario;
    StandIn relay(install.folder(), principal->vnomewhats);
    install.writeFile(u"EnvioWhats/NaoEnviados/falha1"_qs + mine, "x");
    install.writeFile(u"EnvioWhats/Enviados/doc123"_qs + mine.toUpper(), "x");
    install.writeFile(u"EnvioWhats/Enviados/outro.PC99_jose"_qs, "x");
    principal->timerArquivos().start();

    // The first watcher tick comes 300 ms after start, and the later ones 1300 ms apart.
    clock.advance(300);
    EXPECT_EQ(popupText(*principal), u"Documento enviado pelo WhatsAPP\rClique aqui para visualizar!");
    EXPECT_EQ(principal->currentPopup()->complemento(), u"verde");
    EXPECT_TRUE(QFile::exists(install.path(u"EnvioWhats/Enviados/doc123"_qs + mine.toUpper() + u"NTF")));

    clock.advance(1300);
    EXPECT_EQ(popupText(*principal), u"Falha no envio pelo WhatsAPP\rClique aqui para visualizar!");
    EXPECT_EQ(principal->currentPopup()->form(), FormTarget::NaoEnviados);
    EXPECT_TRUE(QFile::exists(install.path(u"EnvioWhats/NaoEnviados/falha1"_qs + mine + u"NTF")));

    // The same name again: the older mark becomes NTF2.
    install.writeFile(u"EnvioWhats/Enviados/doc123"_qs + mine.toUpper(), "y");
    principal->currentPopup()->close();
    QCoreApplication::processEvents();
    clock.advance(2600);
    EXPECT_EQ(file(install.path(u"EnvioWhats/Enviados/doc123"_qs + mine.toUpper() + u"NTF")), "y");
    EXPECT_EQ(file(install.path(u"EnvioWhats/Enviados/doc123"_qs + mine.toUpper() + u"NTF2")), "x");
    EXPECT_TRUE(QFile::exists(install.path(u"EnvioWhats/Enviados/outro.PC99_jose"_qs)));
    EXPECT_TRUE(principal->timerArquivos().isActive());

    // An attachment given up after its document went names itself, its document and why.
    principal->currentPopup()->close();
    QCoreApplication::processEvents();
    // Names the file after the document and attachment. Its body gives the reason, which the
    // pop-up shows next to the attachment's file name.
    install.writeFile(u"EnvioWhats/NaoEnviados/ArquivoEnvio_7 anexo nf7.pdf"_qs + mine,
                      "Anexo n\xE3o enviado pelo WhatsAPP\r\nDocumento: ArquivoEnvio_7.ini\r\n"
                      "Anexo: /dados/nf7.pdf\r\nDestino: 1187654321\r\n"
                      "Motivo: o WhatsApp Web recusou o arquivo\r\nTentativas: 3\r\n");
    clock.advance(1300);
    EXPECT_EQ(popupText(*principal),
              u"Anexo não enviado pelo WhatsAPP\rnf7.pdf de ArquivoEnvio_7.ini: o WhatsApp "
              u"Web recusou o arquivo\rClique aqui para visualizar!");
    EXPECT_EQ(principal->currentPopup()->complemento(), u"vermelho");
}

TEST_F(MainWindowTest, AResultThatCannotBeMarkedIsPassedOverOnlyWhileItLasts) {
    install.writeFile(u"libcef.dll"_qs, "");
    auto principal = start();
    StandIn relay(install.folder(), principal->vnomewhats);
    // The rename to NTF and to NTF2 is blocked by folders, so the result stays under its own name.
    const QString result =
        install.path(u"EnvioWhats/Enviados/doc7."_qs + principal->eTerminal + u'_' + principal->eUsuario);
    // Folders in the way of both marks: the renames fail.
    ASSERT_TRUE(QDir().mkpath(result + u"NTF"));
    ASSERT_TRUE(QDir().mkpath(result + u"NTF2"));
    // Closes any pop-up, lets its deletion run, advances one watcher tick and reports whether a
    // new pop-up appeared.
    auto announcedOnNextTicks = [&] {
        if (principal->currentPopup())
            principal->currentPopup()->close();
        QCoreApplication::processEvents();
        clock.advance(1300);
        return principal->currentPopup() != nullptr;
    };
    auto writeResult = [&](const QByteArray& text) {
        // File times step by the kernel's tick; the relay's results come seconds apart.
        QThread::msleep(20);
        QFile f(result + u".new");
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        // As the relay files a result: moved in whole, over whatever has that name.
        ASSERT_EQ(
            ::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(result).constData()), 0);
    };

    writeResult("1");
    principal->timerArquivos().start();
    // The first look announces the result, and the following looks pass over it while the same
    // file stays.
    EXPECT_TRUE(announcedOnNextTicks());
    EXPECT_FALSE(announcedOnNextTicks());
    EXPECT_FALSE(announcedOnNextTicks());

    // Gone, and later a new result of the same name: announced.
    QFile::remove(result);
    EXPECT_FALSE(announcedOnNextTicks());
    writeResult("2");
    EXPECT_TRUE(announcedOnNextTicks());
    EXPECT_FALSE(announcedOnNextTicks());

    // Replaced between two looks: announced too.
    writeResult("3");
    EXPECT_TRUE(announcedOnNextTicks());
    EXPECT_FALSE(announcedOnNextTicks());
}

TEST_F(MainWindowTest, TheWatcherRestartsAKilledRelayAndAnnouncesNothingUntilItRuns) {
    install.writeFile(u"libcef.dll"_qs, "");
    auto principal = start();
    QFile::remove(install.path(principal->vnomewhats));
    QFile::copy(QStringLiteral(QORVA_PROCESS_HELPER), install.path(principal->vnomewhats));
    install.writeFile(u"EnvioWhats/Enviados/doc."_qs + principal->eTerminal + u'_' + principal->eUsuario,
                      "x");
    // While formConfig is set, the watcher neither starts the relay nor announces the waiting
    // result.
    principal->formConfig = true;
    principal->timerArquivos().start();
    clock.advance(300);
    EXPECT_EQ(RetornaExesAtivos(principal->vnomewhats), 0);
    EXPECT_EQ(principal->currentPopup(), nullptr);

    principal->formConfig = false;
    principal->timerArquivos().start();
    clock.advance(300);
    // Started detached: give it a moment to appear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return RetornaExesAtivos(principal->vnomewhats) != 0; }, 2000));
    EXPECT_EQ(RetornaExesAtivos(principal->vnomewhats), 1);
    clock.advance(300);
    // The result is announced only on a tick after the relay is running.
    EXPECT_NE(principal->currentPopup(), nullptr);
}

// A relay that ended because its browser does not start is started again after a minute, not on
// the watcher's next tick.
TEST_F(MainWindowTest, ARelayWhoseBrowserCannotRunIsStartedAgainAfterAWait) {
    install.writeFile(u"libcef.dll"_qs, "");
    StandIn erp(install.erpFolder(), u"Kestrun.exe"_qs);
    auto principal = start();
    QFile::remove(install.path(principal->vnomewhats));
    QFile::copy(QStringLiteral(QORVA_PROCESS_HELPER), install.path(principal->vnomewhats));
    const auto running = [&] { return RetornaExesAtivos(principal->vnomewhats); };
    principal->timerArquivos().start();
    clock.advance(300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return running() == 1; }, 2000));
    clock.advance(300);

    RelayStateFile::State state;
    state.estado = RelayStateFile::Estado::Encerrado;
    state.desde = state.atualizado = clock.now();
    state.computador = principal->eTerminal;
    state.erro = RelayStateFile::browserFailure(u"o programa do navegador terminou com o código 1"_qs);
    // The state says the relay ended on a browser failure on this computer at the current clock
    // time.
    ASSERT_TRUE(RelayStateFile::write(install.path(RelayStateFile::fileName()), state));
    killtask(principal->vnomewhats);
    ASSERT_TRUE(QTest::qWaitFor([&] { return running() == 0; }, 2000));
    // At 59 s after that state nothing is restarted, and at 60.5 s the relay runs again.
    clock.advance(59000);
    QTest::qWait(300);
    EXPECT_EQ(running(), 0);
    clock.advance(1500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return running() == 1; }, 2000));
}

// The notifier stays while the ERP program runs from the ERP folder. One running only from the
// notifier's own folder does not count. On quitting, it ends the relay and leaves fechaNotificacao
// running.
TEST_F(MainWindowTest, TheNotifierEndsWithTheErpOfItsOwnFolder) {
    auto principal = start();
    QSignalSpy quit(principal.get(), &TfrmPrincipal::quitRequested);
    {
        StandIn erp(install.erpFolder(), u"Kestrun.exe"_qs);
        StandIn other(install.folder(), u"Kestrun.exe"_qs);
        clock.advance(30000);
        EXPECT_EQ(quit.count(), 0);
    }
    {
        // An ERP running from another folder does not keep this notifier alive.
        StandIn other(install.folder(), u"Kestrun.exe"_qs);
        StandIn relay(install.folder(), principal->vnomewhats);
        clock.advance(30000);
        EXPECT_EQ(quit.count(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return RetornaExesAtivos(principal->vnomewhats) == 0; }, 2000));
    }
    EXPECT_TRUE(principal->fechaNotificacao().isActive());
}

// The look runs on its own timer: on a day when every check finds something due, the result
// watcher is never started.
TEST_F(MainWindowTest, TheNotifierWarnsInRedOnceWhenLettersWaitForARelayThatDoesNotRun) {
    install.writeFile(u"libcef.dll"_qs, "");
    auto principal = start();
    // The letter's file time is set 15 minutes back, so it counts as waiting.
    const QDateTime written = clock.now().addSecs(-15 * 60);
    install.writeFile(u"EnvioWhats/ANIVER1187654321.ini"_qs, "parabens\r\n");
    {
        QFile letter(install.path(u"EnvioWhats/ANIVER1187654321.ini"_qs));
        ASSERT_TRUE(letter.open(QIODevice::ReadWrite));
        ASSERT_TRUE(letter.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // As on such a day, nothing starts the watcher here.
    principal->timerNotificacao().stop();
    // The warning comes at exactly 30 s, one second after nothing was shown.
    clock.advance(29000);
    EXPECT_EQ(principal->currentPopup(), nullptr);
    clock.advance(1000);
    ASSERT_NE(principal->currentPopup(), nullptr);
    EXPECT_EQ(popupText(*principal), u"1 mensagem aguardando desde "_qs + written.toString(u"HH:mm"_qs) +
                                         u"\rParlomat não está em execução");
    EXPECT_EQ(principal->currentPopup()->complemento(), u"vermelho");
    EXPECT_EQ(principal->tray().toolTip(),
              u"Notificação\nWhatsApp: Parlomat não está em execução — 1 mensagem aguardando"_qs);

    // The same incident: no second warning.
    principal->currentPopup()->close();
    QCoreApplication::processEvents();
    // Two more minutes bring no second warning, while the look timer keeps running and the watcher
    // stays stopped.
    clock.advance(120000);
    EXPECT_EQ(principal->currentPopup(), nullptr);
    EXPECT_TRUE(principal->whatsAppLook().isActive());
    EXPECT_FALSE(principal->timerArquivos().isActive());
}

TEST_F(MainWindowTest, ADocumentOfThisWorkstationNotDeliveredGivesOneRedPopupThatOpensItsHistory) {
    FakeHistory history;
    // Appends one WhatsApp event for this station and user to the send history, as the relay
    // writes it.
    const auto trouble = [&](const QString& id, const QString& number, const char* evento) {
        History::Record r;
        r.quando = clock.now();
        r.canal = History::canalWhatsApp;
        r.evento = QString::fromLatin1(evento);
        r.destino = number;
        r.arquivo = u"ArquivoEnvio_"_qs + id + u".ini";
        r.id = id;
        r.estacao = GetComputerNameFunc();
        r.usuario = GetWindowsUsername();
        History::Writer(install.folder(), u"relay-LOJA"_qs).append(r);
    };
    {
        auto principal = start();
        principal->setHistoryOpener(&history);
        principal->tray().action(QStringLiteral(u"Histórico de envios"))->trigger();
        EXPECT_EQ(history.opened, QStringList{u"all"_qs});
        principal->timerArquivos().start();
        clock.advance(300);
        EXPECT_EQ(principal->currentPopup(), nullptr);

        // The watcher reads the new history event within 5 s. The pop-up shows the number without
        // 55, with the area code in parentheses.
        trouble(u"m1"_qs, u"5511987654321"_qs, "nao-entregue");
        clock.advance(5000);
        ASSERT_NE(principal->currentPopup(), nullptr);
        EXPECT_EQ(
            popupText(*principal),
            u"Documento não entregue pelo WhatsAPP a (11) 98765-4321\rClique aqui para ver o histórico!");
        EXPECT_EQ(principal->currentPopup()->complemento(), u"vermelho");
        // Activation opens that message in the history and no list window.
        emit principal->currentPopup()->activated(principal->currentPopup()->form());
        EXPECT_EQ(history.opened.last(), u"5511987654321 m1");
        EXPECT_TRUE(windows.opened.isEmpty());
        principal->currentPopup()->close();
        QCoreApplication::processEvents();

        // The relay says it again: no second pop-up.
        trouble(u"m1"_qs, u"5511987654321"_qs, "nao-entregue");
        clock.advance(10000);
        QCoreApplication::processEvents();
        EXPECT_EQ(principal->currentPopup(), nullptr);
    }
    // Nor after a restart; what came meanwhile is told.
    trouble(u"m2"_qs, u"5521912345678"_qs, "sem-whatsapp");
    auto principal = start();
    principal->timerArquivos().start();
    clock.advance(300);
    ASSERT_NE(principal->currentPopup(), nullptr);
    EXPECT_EQ(popupText(*principal),
              u"Número sem WhatsApp: (21) 91234-5678\rClique aqui para ver o histórico!");
    principal->currentPopup()->close();
    QCoreApplication::processEvents();
    clock.advance(10000);
    QCoreApplication::processEvents();
    EXPECT_EQ(principal->currentPopup(), nullptr);
}
