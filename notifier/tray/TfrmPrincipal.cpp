/*
 * Runs the notifier's main window: start-up builds the folder tree, relay copy, settings file and
 * default letters, then starts the timers that drive the rest. The check timer rotates through the
 * four due-today checks; when none of them announces anything, it applies the relay start rule,
 * which also starts the result watcher. The result watcher announces one sent or not-sent result
 * per tick and, every fifteenth tick, the history troubles. The watchdog ends the program when the
 * ERP is gone. Each timer and menu handler runs inside runReportingErrors, and every announcement
 * goes through MostraPopUp, which tracks the open pop-ups.
 */
#include "notifier/tray/TfrmPrincipal.h"

#include "notifier/core/CoreLog.h"

#include "common/platform/FileError.h"
#include "common/platform/IniFile.h"
#include "common/platform/LockedIniFile.h"
#include "common/platform/MakeFolder.h"
#include "common/platform/RelayStateFile.h"
#include "common/platform/UserError.h"
#include "common/text/AnsiCodec.h"
#include "common/text/HandOffFiles.h"
#include "common/text/RelayCopyName.h"
#include "common/text/TextRoutines.h"
#include "notifier/core/CopyDataMessage.h"
#include "notifier/core/DefaultLetters.h"
#include "notifier/core/ErrorReport.h"
#include "notifier/core/ExportFiles.h"
#include "notifier/core/FailedResultText.h"
#include "notifier/core/ListWindows.h"
#include "notifier/core/NotifierTitles.h"
#include "notifier/history/HistoryOpener.h"
#include "notifier/tray/ExecExplorer.h"
#include "notifier/tray/PopupWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>

namespace {

const QString kSettingsFile = QStringLiteral("confNotificacao.ini");
const QString kPermissionsHint = QStringLiteral(" Verifique as permissões do Windows  ");

// The first due-today check comes 15 s after start-up; onCheckTick then switches the interval to
// kCheckMs.
constexpr int kFirstCheckMs = 15000;
constexpr int kCheckMs = 200000;
constexpr int kWatcherMs = 300;
constexpr int kWatchdogMs = 30000;
// The result watcher looks at the relays' history lines on every 15th tick (4.5 s), not on every one.
constexpr int kTroubleLookTicks = 15;

// A folder the system refuses to create ends the start-up with the folder and the system's reason.
void createFolder(const QString& path) {
    // Anything already at the path, file or folder, counts as done.
    if (QFileInfo::exists(path))
        return;
    const QString reason = makeFolder(path);
    if (!reason.isEmpty())
        throw UserError(QDir::toNativeSeparators(path) + u": " + reason);
}

// The installation's relay copy, made from the relay program when that is there. A copy that cannot
// be made is an error for the general report: the relay could not be started without it.
void copyRelayProgram(const QString& folder, const QString& copyName) {
    QFile program(folder + relayProgramFile());
    // Nothing to do when the relay program is absent, or when the copy succeeds or the copy's name
    // already exists (QFile::copy does not overwrite).
    if (!program.exists() || program.copy(folder + copyName) || QFile::exists(folder + copyName))
        return;
    throw UserError(u"Não foi possível copiar " + QDir::toNativeSeparators(program.fileName()) + u" para " +
                    copyName + u": " + program.errorString());
}

} // namespace

// Only the watchdog starts here; startUp starts the check and WhatsApp timers, and the result
// watcher waits for applyRelayStartRule.
TfrmPrincipal::TfrmPrincipal(const QString& folder, Clock& clock, Prompt& prompt, QWidget* parent)
    : QWidget(parent)
    , m_folder(folder)
    , m_clock(clock)
    , m_prompt(prompt)
    , m_timerNotificacao(clock, kFirstCheckMs, this)
    , m_timerArquivos(clock, kWatcherMs, this)
    , m_fechaNotificacao(clock, kWatchdogMs, this)
    , m_whatsAppLook(clock, WhatsAppMonitor::intervalMs, this)
    , m_sentFolder(folder + HandOff::sentFolder())
    , m_failedFolder(folder + HandOff::notSentFolder())
    , m_copyData([this](const QByteArray& block) { return WMCopyData(block); })
    , m_whatsApp(folder, clock)
    , m_relayHold(GetComputerNameFunc())
    , m_troubles(folder, GetComputerNameFunc(), GetWindowsUsername()) {
    setWindowTitle(NotifierTitles::window());
    connect(&m_timerNotificacao, &Timer::timeout, this,
            [this] { runReportingErrors(m_prompt, [this] { onCheckTick(); }); });
    connect(&m_timerArquivos, &Timer::timeout, this,
            [this] { runReportingErrors(m_prompt, [this] { onResultTick(); }); });
    connect(&m_fechaNotificacao, &Timer::timeout, this,
            [this] { runReportingErrors(m_prompt, [this] { onWatchdogTick(); }); });
    connect(&m_whatsAppLook, &Timer::timeout, this,
            [this] { runReportingErrors(m_prompt, [this] { lookAtWhatsApp(); }); });

    // Wraps a no-argument member function so that its exceptions are reported through m_prompt,
    // like the other handlers.
    auto guarded = [this](auto member) {
        return [this, member] { runReportingErrors(m_prompt, [this, member] { (this->*member)(); }); };
    };
    // Birthdays and receivables also apply the relay start rule before the form opens; payables
    // and rentals do not.
    connect(&m_tray, &TrayIcon::aniversariantesChosen, this,
            [this] { runReportingErrors(m_prompt, [this] { openForm(FormTarget::NiverCliente, true); }); });
    connect(&m_tray, &TrayIcon::contasPagarChosen, this,
            [this] { runReportingErrors(m_prompt, [this] { openForm(FormTarget::ContasPagar, false); }); });
    connect(&m_tray, &TrayIcon::contasReceberChosen, this,
            [this] { runReportingErrors(m_prompt, [this] { openForm(FormTarget::ContasReceber, true); }); });
    connect(&m_tray, &TrayIcon::locacoesChosen, this,
            [this] { runReportingErrors(m_prompt, [this] { openForm(FormTarget::Locacoes, false); }); });
    connect(&m_tray, &TrayIcon::historicoChosen, this, [this] {
        if (m_history)
            runReportingErrors(m_prompt, [this] { m_history->openAll(); });
    });
    connect(&m_tray, &TrayIcon::configuracaoChosen, this, [this] {
        if (m_windows)
            runReportingErrors(m_prompt, [this] { m_windows->openSettings(); });
    });
    connect(&m_tray, &TrayIcon::soundChosen, this, guarded(&TfrmPrincipal::onSoundChosen));
    connect(&m_tray, &TrayIcon::sairChosen, this, &TfrmPrincipal::quitRequested);

    m_fechaNotificacao.start();
}

TfrmPrincipal::~TfrmPrincipal() {
    // Closed pop-ups have already deleted themselves, and their QPointer reads null, so deleting
    // it does nothing.
    for (const QPointer<PopupWindow>& popup : std::as_const(m_openPopups))
        delete popup.data();
}

bool TfrmPrincipal::startUp() {
    vPastaProcessos = m_folder;
    vnomewhats = relayCopyName(m_folder);

    // With no relay copy yet, any running relay process, under either name, is ended before the
    // copy is made. A failed copy is reported but does not stop the start-up.
    if (!QFile::exists(m_folder + vnomewhats)) {
        killtask(relayProgramFile());
        killtask(vnomewhats);
        runReportingErrors(m_prompt, [this] { copyRelayProgram(m_folder, vnomewhats); });
    }
    m_clock.wait(3000);

    // Logging is on only when log.txt already exists in the folder; GravaLog never creates it
    // otherwise.
    GravarLog = QFile::exists(m_folder + QStringLiteral("log.txt"));
    PastaCartas = m_folder + HandOff::lettersFolder();
    Enviados = m_folder + HandOff::sentFolder();
    NaoEnviados = m_folder + HandOff::notSentFolder();
    Pasta = m_folder + HandOff::handOffFolder();
    eTerminal = GetComputerNameFunc();
    eUsuario = GetWindowsUsername();

    try {
        // Folders are made in this order, and the first one that fails ends the start-up.
        for (const QString& path : {Pasta, Enviados, NaoEnviados, PastaCartas})
            createFolder(path);
    } catch (const std::exception& e) {
        m_prompt.message(
            Prompt::Icon::Error, windowTitle(),
            u"Não é possível executar o sistema de notificação! Erro ao criar a estrutura de pastas, "
            u"erro: " +
                UserError::textOf(e) + kPermissionsHint);
        return false;
    }

    m_tray.show();
    criaIni();
    m_timerNotificacao.start();
    m_whatsAppLook.start();
    // The automatic-sending setting is only logged here. A settings file that is absent logs
    // nothing.
    if (QFile::exists(m_folder + kSettingsFile) &&
        carregaChaveINI(kSettingsFile, QStringLiteral("WHATSAPP"),
                        QStringLiteral("EnvioArquivoAutomatico")) != u"1")
        GravaLog(QStringLiteral("020 enviar arquivo do whats desabilitado nas configuracoes "));

    const QString letterError = writeMissingDefaultLetters(PastaCartas);
    if (!letterError.isEmpty()) {
        m_prompt.message(
            Prompt::Icon::Error, windowTitle(),
            u"Não é possível executar o sistema de notificação! Erro ao criar arquivos de envio, erro: " +
                letterError + kPermissionsHint);
        return false;
    }

    // Without the channel the notifier still runs; only the sent announcements that arrive through
    // WMCopyData are lost.
    if (!m_copyData.listen(copyDataChannelName()))
        qCWarning(lcCore) << "copy-data channel unavailable:" << m_copyData.errorString();
    return true;
}

QString TfrmPrincipal::copyDataChannelName() const {
    return CopyDataChannel::nameFor(GetWindowsUsername(), m_folder);
}

QString TfrmPrincipal::carregaChaveINI(const QString& arquivo, const QString& chave,
                                       const QString& subChave) const {
    return IniFile::read(m_folder + arquivo, chave, subChave);
}

void TfrmPrincipal::editaChaveINI(const QString& arquivo, const QString& chave, const QString& subChave,
                                  const QString& valor) const {
    QString reason;
    // The reason comes from LockedIniFile and goes into the FileError text with the full path.
    if (!LockedIniFile::write(m_folder + arquivo, chave, subChave, valor, &reason))
        throw FileError(u"Não foi possível gravar a configuração " + subChave + u" em " + m_folder + arquivo +
                        u": " + reason);
}

void TfrmPrincipal::criaIni() {
    // A folder that takes no file is reported by the default letters right after.
    if (!QFile::exists(m_folder + kSettingsFile)) {
        try {
            editaChaveINI(kSettingsFile, QStringLiteral("CONFIGURACAO"), QStringLiteral("ATIVASOM"),
                          QStringLiteral("S"));
        } catch (const FileError& e) {
            qCWarning(lcCore).noquote() << e.text();
        }
    }
    const QString som = trimBlanks(
        carregaChaveINI(kSettingsFile, QStringLiteral("CONFIGURACAO"), QStringLiteral("ATIVASOM")));
    // Any value but "N", including empty or missing, leaves sound on; for example " N " trims to
    // "N" and turns it off.
    m_tray.setSoundChecked(som != u"N");
}

void TfrmPrincipal::onSoundChosen() {
    // TrayIcon puts the tick back before emitting soundChosen, so this is the state before the
    // click. If the write throws, the tick is not changed.
    const bool wasTicked = m_tray.soundChecked();
    editaChaveINI(kSettingsFile, QStringLiteral("CONFIGURACAO"), QStringLiteral("ATIVASOM"),
                  wasTicked ? QStringLiteral("N") : QStringLiteral("S"));
    m_tray.setSoundChecked(!wasTicked);
}

void TfrmPrincipal::GravaLog(const QString& text) const {
    if (!GravarLog)
        return;
    QFile log(m_folder + QStringLiteral("log.txt"));
    // An open failure is silent: logging never interrupts the caller.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(Ansi::encode(text) + "\r\n");
}

PopupWindow* TfrmPrincipal::currentPopup() const {
    return m_popup.data();
}

void TfrmPrincipal::MostraPopUp(const QString& titulo, const QString& mensagem, FormTarget form,
                                bool notificacao, const QString& complemento) {
    // A pop-up closes itself after a few seconds; the log keeps what the user was told.
    qCInfo(lcCore) << "pop-up" << complemento << titulo << mensagem;
    auto* popup = new PopupWindow(m_clock, titulo, mensagem, form, notificacao, complemento);
    m_popup = popup;
    // Pops that have closed leave null pointers behind; pruning them here keeps the list to the
    // pop-ups still open.
    m_openPopups.removeAll(nullptr);
    m_openPopups << popup;
    connect(popup, &PopupWindow::activated, this, [this](FormTarget target) {
        runReportingErrors(m_prompt, [this, target] { onPopupActivated(target); });
    });
    // Pending events run inside placeAndShowPopup, so the pop-up may be gone afterwards. m_popup
    // then reads null, and the sound below still plays.
    placeAndShowPopup(*popup, tmAltura);
    if (m_tray.soundChecked())
        m_sound.ExecutarAudio(QStringLiteral("MESSAGE"));
}

void TfrmPrincipal::onPopupActivated(FormTarget form) {
    // A history pop-up opens its own message (lookForDocumentTroubles).
    if (form == FormTarget::Historico)
        return;
    // Sent and not-sent results open the file explorer on their folder. Every other target opens
    // its list form without the relay rule.
    if (form == FormTarget::Enviados)
        ExecExplorer(Enviados, true, true);
    else if (form == FormTarget::NaoEnviados)
        ExecExplorer(NaoEnviados, true, true);
    else
        openForm(form, false);
}

void TfrmPrincipal::openForm(FormTarget form, bool applyRelayRule) {
    if (applyRelayRule)
        applyRelayStartRule(false);
    if (m_windows)
        m_windows->open(form);
}

bool TfrmPrincipal::runCheck(int kind) {
    const auto exportKind = static_cast<ExportKind>(kind);
    // The number of entries due today in the export file of that kind. dueTodayPopup gives no
    // pop-up when none is needed.
    const int count = countDueToday(exportFilePath(m_folder, exportKind), m_clock.today());
    const auto popup = dueTodayPopup(exportKind, count);
    if (!popup)
        return false;
    MostraPopUp(popup->titulo, popup->mensagem, popup->form, true, popup->complemento);
    return true;
}

bool TfrmPrincipal::VerificaAniversariantes() {
    return runCheck(int(ExportKind::Aniversariantes));
}
bool TfrmPrincipal::VerificaContasReceber() {
    return runCheck(int(ExportKind::ContasaReceb));
}
bool TfrmPrincipal::VerificaContasPagar() {
    return runCheck(int(ExportKind::ContasaPagar));
}
bool TfrmPrincipal::VerificaLocacao() {
    return runCheck(int(ExportKind::Locacao));
}

void TfrmPrincipal::onCheckTick() {
    if (m_windows && m_windows->blocksChecks())
        return;
    // Set on every tick that is not blocked; a blocked tick returns first and leaves the interval
    // as it was.
    m_timerNotificacao.setInterval(kCheckMs);

    struct Position {
        int next;
        bool (TfrmPrincipal::*check)();
    };
    static constexpr Position positions[] = {
        {2, &TfrmPrincipal::VerificaAniversariantes},
        {3, &TfrmPrincipal::VerificaContasReceber},
        {4, &TfrmPrincipal::VerificaContasPagar},
        {1, &TfrmPrincipal::VerificaLocacao},
    };
    // Runs from the current m_tag to the end of the table, advancing m_tag before each check, and
    // stops at the first check that announces. From m_tag 2: ContasReceber runs and m_tag becomes
    // 3; if it announces, the next tick starts at ContasPagar. When Locacao runs, m_tag becomes 1,
    // but the loop does not wrap: the next tick begins again with Aniversariantes.
    for (int position = 1; position <= 4; ++position) {
        if (m_tag != position)
            continue;
        m_tag = positions[position - 1].next;
        if ((this->*positions[position - 1].check)())
            return;
    }

    // Reached only when no check announced. Here, unless the settings dialog is open, the relay
    // rule runs and the result watcher starts.
    m_clock.wait(1000);
    if (formConfig)
        return;
    applyRelayStartRule(true);
}

bool TfrmPrincipal::relayRunning() {
    // Keeps the process id it finds, 0 when none is running. lookForDocumentTroubles reads that id
    // to tell whether the relay is running.
    m_relayPid = findRunningProcess(vnomewhats, m_relayPid);
    return m_relayPid != 0;
}

void TfrmPrincipal::applyRelayStartRule(bool timerForm) {
    if (!HandOff::relayInstalled(m_folder))
        return;
    // The watcher also announces results of a relay that was already running when we started.
    if (timerForm)
        m_timerArquivos.start();
    // A running relay is reported to the hold, and nothing is started.
    if (relayRunning()) {
        m_relayHold.running();
        return;
    }
    // The state file is read only if the hold asks for it. The start is recorded before the
    // program is launched.
    if (!m_relayHold.mayStart(m_clock.now(),
                              [this] { return RelayStateFile::read(m_folder + RelayStateFile::fileName()); }))
        return;
    m_relayHold.started(m_clock.now());
    ExecuteProgram(m_folder + vnomewhats, QString());
}

void TfrmPrincipal::onResultTick() {
    // The wait after an announcement lets this timer fire again; a backlog must not nest ticks.
    if (m_resultTickRunning)
        return;
    // The flag is reset however the tick ends, including when it ends by an exception.
    const QScopedValueRollback running(m_resultTickRunning, true);
    m_timerArquivos.stop();
    // While the settings dialog is open, or when the relay is not installed, the rule is skipped.
    // The timer is started again at the end of the tick in every case.
    if (!formConfig && HandOff::relayInstalled(m_folder)) {
        m_timerArquivos.start();
        applyRelayStartRule(false);
    }
    if (relayRunning()) {
        const auto sentText = [](const QString&) {
            return QStringLiteral("Documento enviado pelo WhatsAPP\rClique aqui para visualizar!");
        };
        // At most one result is announced per tick, and the sent folder comes first: a not-sent
        // result waits for a tick when no sent result is found.
        if (!announceFirstResult(m_sentFolder, sentText, FormTarget::Enviados, QStringLiteral("verde")))
            announceFirstResult(m_failedFolder, failedResultText, FormTarget::NaoEnviados,
                                QStringLiteral("vermelho"));
    }
    lookForDocumentTroubles();
    m_timerArquivos.start();
}

void TfrmPrincipal::lookForDocumentTroubles() {
    // Counted in ticks: an idle tick reads no clock and no folder.
    if (m_troublesToTell.isEmpty() && ++m_ticksSinceTroubleLook < kTroubleLookTicks)
        return;
    // A new look happens only once the queue is empty, so the troubles of one look are all shown
    // before the next look.
    if (m_troublesToTell.isEmpty()) {
        m_ticksSinceTroubleLook = 0;
        m_troublesToTell = m_troubles.look(m_clock.today());
        // A document with no WhatsApp account is also filed as not sent: where the relay runs, the
        // result watcher's red pop-up names its number already.
        if (m_relayPid != 0)
            m_troublesToTell.removeIf(
                [](const History::Record& r) { return r.evento == History::eventoSemWhatsApp; });
    }
    if (m_troublesToTell.isEmpty())
        return;
    // One a tick, as results are.
    const History::Record trouble = m_troublesToTell.takeFirst();
    MostraPopUp(NotifierTitles::popup(), DocumentTroubles::popupText(trouble), FormTarget::Historico, true,
                QStringLiteral("vermelho"));
    // The pop-up may have closed while it was being shown; then there is nothing to connect.
    if (!m_popup)
        return;
    HistoryFocus focus{HistoryCustomer{trouble.cliente, {trouble.destino}, {}}, trouble.id, trouble.arquivo};
    // This comes in addition to MostraPopUp's own connection. onPopupActivated ignores Historico,
    // so this connection alone opens the history at the record's message.
    connect(m_popup, &PopupWindow::activated, this, [this, focus] {
        if (m_history)
            runReportingErrors(m_prompt, [this, &focus] { m_history->openMessage(focus); });
    });
}

void TfrmPrincipal::lookAtWhatsApp() {
    const WhatsAppAlert::Outcome outcome = m_whatsApp.look();
    m_tray.setWhatsAppLine(outcome.toolTipLine);
    // A warning, not a link: its click opens nothing.
    if (outcome.popup)
        MostraPopUp(WhatsAppAlert::popupTitle(), *outcome.popup, FormTarget::NaoEnviados, false,
                    QStringLiteral("vermelho"));
}

bool TfrmPrincipal::announceFirstResult(ResultFolder& folder,
                                        const std::function<QString(const QString&)>& textOf, FormTarget form,
                                        const QString& picture) {
    // Only results addressed to this workstation and user are announced, as "<terminal>_<user>".
    const QString name = folder.firstAddressedTo(eTerminal + u'_' + eUsuario);
    if (name.isEmpty())
        return false;
    MostraPopUp(NotifierTitles::popup(), textOf(QDir(folder.folder()).filePath(name)), form, true, picture);
    // When the result cannot be marked as announced, the folder passes over the name so that it is
    // not announced again.
    if (!markResultAnnounced(folder.folder(), name))
        folder.passOver(name);
    // This wait lets the result timer fire again, which is why onResultTick refuses to nest.
    m_clock.wait(1000);
    return true;
}

void TfrmPrincipal::onWatchdogTick() {
    // Stopped during the scan and started again afterwards, so a slow process listing does not
    // stack ticks.
    m_fechaNotificacao.stop();
    processos.clear();
    ProcessosVeltranaRodando(processos, ProcessFilter::Notifier);
    bool erpRunning = false;
    for (const ProcessRow& row : std::as_const(processos)) {
        if (row.exe != u"Kestrun.exe")
            continue;
        // The ERP's folder is the path up to its last "/". For example "C:/Erp/App.exe" gives
        // "C:/Erp/", which compares as "c:/erp/notificacao/" against this notifier's folder,
        // ignoring case.
        const QString erpFolder = row.caminho.left(row.caminho.lastIndexOf(u'/') + 1);
        if ((erpFolder + u"Notificacao/").toLower() == vPastaProcessos.toLower()) {
            erpRunning = true;
            break;
        }
    }
    m_fechaNotificacao.start();
    // Without a matching ERP, the relay copy is ended first and then the program is asked to quit.
    if (!erpRunning) {
        killtask(vnomewhats);
        emit quitRequested();
    }
}

qint32 TfrmPrincipal::WMCopyData(const QByteArray& block) {
    const auto message = parseCopyDataMessage(block);
    // 0 is returned for a block that cannot be parsed or that has an empty status or document.
    // Anything else returns 999, although only "ENVIADO" shows a pop-up.
    if (!message || message->status.isEmpty() || message->document.isEmpty())
        return 0;
    if (message->status == u"ENVIADO")
        MostraPopUp(NotifierTitles::popup(),
                    u"Documento enviado pelo WhatsAPP" + message->document +
                        u"\rClique aqui para visualizar!",
                    FormTarget::Enviados, true, QStringLiteral("verde"));
    // Pending events run before the reply goes back.
    QCoreApplication::processEvents();
    return 999;
}
