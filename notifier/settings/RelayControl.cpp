/*
 * Carries out the relay buttons of the settings dialog. Each method ends relay processes by name
 * through killtask, deletes files and folders addressed under the program folder, and reports
 * through Prompt. conectar rebuilds this installation's relay copy from the shipped relay and
 * starts it. Waits go through Clock between the steps. relayRunning counts processes with
 * RetornaExesAtivos and drives both the confirmation and the start decision.
 */
#include "notifier/settings/RelayControl.h"

#include "notifier/package/RecursiveDelete.h"
#include "notifier/package/RelayFiles.h"
#include "notifier/settings/SettingsLog.h"

#include "common/platform/Clock.h"
#include "common/platform/Prompt.h"
#include "common/process/ProcessTable.h"

#include <QFile>

namespace {

// Title shared by the messages of liberar and apagar.
const QString kLimpeza = QStringLiteral(u"Limpeza de memória do WhatsAPP");

} // namespace

RelayControl::RelayControl(const QString& folder, const QString& vnomewhats, Clock& clock, Prompt& prompt)
    : m_folder(folder)
    , m_vnomewhats(vnomewhats)
    , m_clock(clock)
    , m_prompt(prompt) {}

bool RelayControl::relayRunning() const {
    // A single process of that name does not count as running.
    return RetornaExesAtivos(m_vnomewhats) >= 2;
}

void RelayControl::removeFile(const QString& name) const {
    // The result is ignored: a file that is absent, or that cannot be removed, passes without
    // notice.
    QFile::remove(path(name));
}

void RelayControl::removeProfile() const {
    // The cache and user data folders hold the relay's login.
    RecursiveDelete(path(RelayFiles::cache()));
    RecursiveDelete(path(RelayFiles::userData()));
}

void RelayControl::removeRuntime() const {
    const QStringList files = RelayFiles::runtimeFiles();
    for (const QString& name : files)
        removeFile(name);
}

void RelayControl::conectar() {
    // Asks only when the relay runs, and a "no" changes nothing. When it is not running, conectar
    // goes ahead without asking.
    if (relayRunning() &&
        !m_prompt.ask(
            QStringLiteral(u"Confirmação"),
            QStringLiteral(u"O servidor do WhatsAPP está em execução ! Deseja finalizar e reconectar?")))
        return;
    // Both the shipped relay and the copy are ended before the copy is deleted, since a running
    // copy could not be replaced.
    killtask(RelayFiles::shippedRelay());
    killtask(m_vnomewhats);
    m_clock.wait(1000);
    removeFile(m_vnomewhats);
    m_clock.wait(3000);
    // QFile::copy never overwrites.
    QFile::copy(path(RelayFiles::shippedRelay()), path(m_vnomewhats));
    m_clock.wait(3000);
    // Starts the copy only if nothing of that name runs after the waits; otherwise it only warns.
    if (!relayRunning()) {
        qCInfo(lcSettings) << "starting the relay" << m_vnomewhats;
        ExecuteProgram(path(m_vnomewhats), QString());
    } else {
        m_prompt.message(Prompt::Icon::Warning, QStringLiteral(u"Verificação do WhatsAPP"),
                         QStringLiteral(u"O servidor do WhatsAPP está em execução ! "));
    }
}

void RelayControl::fechar() {
    // Ends both without asking for confirmation.
    killtask(m_vnomewhats);
    killtask(RelayFiles::shippedRelay());
    m_prompt.message(Prompt::Icon::Warning, QStringLiteral(u"WhatsAPP"),
                     QStringLiteral(u"Parlomat Fechado ! "));
}

void RelayControl::liberar() {
    killtask(m_vnomewhats);
    killtask(RelayFiles::shippedRelay());
    removeProfile();
    removeFile(RelayFiles::engineSettings());
    removeProfile();
    removeFile(RelayFiles::script());
    m_prompt.message(Prompt::Icon::Warning, kLimpeza,
                     QStringLiteral(u"WhatsAPP Desconectado e limpeza concluída ! "));
    // The relay may still have been writing its profile while it ended.
    removeFile(RelayFiles::engineSettings());
    removeProfile();
    // The marker file gets the line "novoqrcode". If it cannot be opened, nothing is written and
    // no error is shown.
    QFile marker(path(RelayFiles::restartMarker()));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate))
        marker.write("novoqrcode\r\n");
}

bool RelayControl::apagar() {
    // The login goes with the files: the phone must scan the QR code again afterwards.
    if (!m_prompt.ask(QStringLiteral(u"Confirmação"),
                      u"Apagar os arquivos do WhatsAPP?\n\nO Parlomat será fechado e serão apagados:\n"
                      u"- os arquivos do navegador do WhatsAPP (" +
                          RelayFiles::marker() +
                          u" e os demais), que precisarão ser baixados de novo;\n"
                          u"- o login do WhatsAPP (pastas \"" +
                          RelayFiles::cache() + u"\" e \"" + RelayFiles::userData() +
                          u"\"): o QR code precisará ser lido de novo;\n"
                          u"- as configurações do Parlomat (" +
                          RelayFiles::engineSettings() + u") e o script " + RelayFiles::script() + u".",
                      Prompt::Icon::Warning, Prompt::Answer::No))
        return false;
    // Unlike liberar, it also deletes the runtime files, and it repeats the deletions after the
    // message in the same way.
    killtask(RelayFiles::shippedRelay());
    killtask(m_vnomewhats);
    removeRuntime();
    removeProfile();
    removeFile(RelayFiles::engineSettings());
    removeProfile();
    removeFile(RelayFiles::script());
    m_prompt.message(Prompt::Icon::Warning, kLimpeza,
                     QStringLiteral(u"WhatsAPP Desconectado e arquivos deletados, para utilizar o WhatsAPP "
                                    u"novamente baixe novos arquivos ! "));
    removeFile(RelayFiles::engineSettings());
    removeProfile();
    removeRuntime();
    return true;
}
