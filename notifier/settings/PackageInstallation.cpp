/*
 * Fetches, authenticates and unpacks the relay package on a worker thread, then reports to the
 * user on the object's own thread. VerificaArquivosWhats starts the run, work does the steps in
 * order (package, signature, verification, unpacking), and done joins the thread, shows the
 * message and emits finished. The atomic m_cancel is shared: cancel and the destructor set it, and
 * the progress callback, work and the unpacker read it. Only one run exists at a time, since
 * m_worker is non-null until done clears it.
 */
#include "notifier/settings/PackageInstallation.h"

#include "notifier/settings/PackageSignature.h"
#include "notifier/settings/RelayFiles.h"
#include "notifier/settings/SettingsLog.h"

#include "common/platform/Addresses.h"
#include "common/platform/Prompt.h"
#include "common/platform/UrlDownload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

const QString kAtencao = QStringLiteral(u"ATENÇÃO");
constexpr int kHttpNotFound = 404;

// A large package over a slow line takes long; the user can cancel at any time.
constexpr int kPackageTimeoutMs = 3 * 60 * 60 * 1000;
constexpr int kSignatureTimeoutMs = 60 * 1000;
// Caps both the signature download and the read of it below.
constexpr qint64 kMaxSignatureBytes = 4096;
// Limits progress updates to about ten a second.
constexpr int kProgressStepMs = 100;

} // namespace

PackageInstallation::PackageInstallation(const QString& folder, Prompt& prompt, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_prompt(prompt) {}

// Waits for the thread so that its lambda, which captures this, never runs against a destroyed
// object; setting the flag first makes the wait short.
PackageInstallation::~PackageInstallation() {
    if (m_worker) {
        m_cancel = true;
        m_worker->wait();
    }
}

// Takes effect only at the next check: a progress callback, the check before the signature step,
// or the unpacker. The signature download itself is not interrupted.
void PackageInstallation::cancel() {
    m_cancel = true;
}

void PackageInstallation::removePackage() const {
    QFile::remove(m_folder + RelayFiles::package());
    QFile::remove(m_folder + RelayFiles::signature());
}

// A second call while a run is going is ignored.
void PackageInstallation::VerificaArquivosWhats() {
    if (m_worker)
        return;
    if (QFile::exists(m_folder + RelayFiles::marker())) {
        m_prompt.message(
            Prompt::Icon::Warning, kAtencao,
            QStringLiteral(u"Os arquivos necessários para o WhatsAPP foram localizados na pasta: ") +
                QDir::toNativeSeparators(m_folder));
        emit finished(Result::AlreadyInstalled);
        return;
    }
    emit noticeVisible(true);
    // A package already on disk is reused without downloading, but it still has to pass the
    // signature check.
    const bool fetchPackage = !QFile::exists(m_folder + RelayFiles::package());
    m_prompt.message(Prompt::Icon::Warning, kAtencao,
                     fetchPackage
                         ? QStringLiteral(u"Novos arquivos necessários para configurar o WhatsAPP serão "
                                          u"baixados e instalados, por favor aguarde!")
                         : QStringLiteral(u"Novos arquivos necessários para configurar o WhatsAPP serão "
                                          u"baixados e instalados, por favor aguarde! "));
    // Cleared because an earlier cancellation leaves the flag set.
    m_cancel = false;
    m_worker.reset(QThread::create([this, fetchPackage] {
        const Outcome outcome = work(fetchPackage);
        // Queued so that done, and every prompt it shows, runs on this object's thread rather than
        // the worker's.
        QMetaObject::invokeMethod(
            this, [this, outcome] { done(outcome); }, Qt::QueuedConnection);
    }));
    m_worker->start();
}

PackageInstallation::Outcome PackageInstallation::work(bool fetchPackage) {
    const Addresses addresses(m_folder);
    UrlDownloadOptions options;
    options.extraAuthorities = addresses.certificadosCA();
    const QString packageFile = m_folder + RelayFiles::package();
    const QString signatureFile = m_folder + RelayFiles::signature();

    if (fetchPackage) {
        options.timeoutMs = kPackageTimeoutMs;
        options.maxBytes = kMaxPackageBytes;
        QElapsedTimer sinceShown;
        qint64 shown = -1;
        // Captured by value and mutable, so the callback keeps its own timer and last shown count.
        // For example, 5000 bytes at 0 ms are shown, 8000 at 40 ms are skipped, and 9000 at 100 ms
        // are shown. The final received == total is always shown, however soon it comes. Returning
        // false stops the transfer, which then reports cancelled.
        options.progress = [this, sinceShown, shown](qint64 received, qint64 total) mutable {
            // The transfer reports many times a second; the window needs a few updates.
            const bool complete = total > 0 && received == total;
            if (received != shown &&
                (complete || !sinceShown.isValid() || sinceShown.elapsed() >= kProgressStepMs)) {
                shown = received;
                sinceShown.start();
                QMetaObject::invokeMethod(
                    this, [this, received, total] { emit progress(received, total); }, Qt::QueuedConnection);
            }
            return !m_cancel.load();
        };
        // The body lands under a temporary name and takes the package's name only when complete.
        const UrlDownloadResult fetched =
            urlDownloadToFile(addresses.downloads() + RelayFiles::packagePath(), packageFile, options);
        if (fetched.cancelled)
            return {Result::Cancelled, {}};
        if (!fetched.ok)
            return {Result::DownloadFailed, fetched.error};
        // A signature from an earlier run belongs to an earlier package.
        QFile::remove(signatureFile);
    }
    // Also catches a cancel that arrives when the download was skipped or had just ended.
    if (m_cancel)
        return {Result::Cancelled, {}};

    // Only a missing signature is fetched; an existing one is kept only when the package was not
    // downloaded again.
    if (!QFile::exists(signatureFile)) {
        UrlDownloadOptions signatureOptions;
        signatureOptions.extraAuthorities = options.extraAuthorities;
        signatureOptions.timeoutMs = kSignatureTimeoutMs;
        signatureOptions.maxBytes = kMaxSignatureBytes;
        const UrlDownloadResult fetched = urlDownloadToFile(
            addresses.downloads() + RelayFiles::signaturePath(), signatureFile, signatureOptions);
        // A signature absent from the server counts as inauthentic rather than as a connection
        // failure, so done deletes the package instead of keeping it for another try.
        if (!fetched.ok && fetched.httpStatus == kHttpNotFound)
            return {Result::NotAuthentic, QStringLiteral("no signature on the server")};
        if (!fetched.ok)
            return {Result::DownloadFailed, fetched.error};
    }
    QFile signature(signatureFile);
    // If the file cannot be opened, empty text is passed to the check.
    const QByteArray signatureText =
        signature.open(QIODevice::ReadOnly) ? signature.read(kMaxSignatureBytes) : QByteArray();
    const SignatureCheck check = checkFileSignature(packageFile, signatureText, addresses.chavePacote());
    if (!check.authentic)
        return {Result::NotAuthentic, check.error};

    UnpackOptions unpackOptions;
    unpackOptions.cancel = &m_cancel;
    const UnpackResult unpacked = unpackPackage(packageFile, m_folder, unpackOptions);
    // Failed, and any outcome not listed, leads to InstallFailed with the unpacker's error.
    switch (unpacked.outcome) {
    case UnpackResult::Outcome::Installed:
        return {Result::Installed, {}};
    case UnpackResult::Outcome::Refused:
        return {Result::Refused, unpacked.error};
    case UnpackResult::Outcome::Cancelled:
        return {Result::Cancelled, {}};
    case UnpackResult::Outcome::Failed:
        break;
    }
    return {Result::InstallFailed, unpacked.error};
}

void PackageInstallation::done(const Outcome& outcome) {
    // The lambda has already posted this call, so the wait only joins a thread that is ending.
    // Clearing m_worker allows a new run to start.
    if (m_worker) {
        m_worker->wait();
        m_worker.reset();
    }
    emit noticeVisible(false);
    // The detail goes to the log. Only Refused and InstallFailed also show it to the user.
    if (!outcome.detail.isEmpty())
        qCWarning(lcSettings).noquote() << "relay package:" << outcome.result << outcome.detail;
    switch (outcome.result) {
    case Result::Installed:
        m_prompt.message(Prompt::Icon::Information, kAtencao,
                         QStringLiteral(u"Novos arquivos necessários para configurar o WhatsAPP foram "
                                        u"instalados com sucesso na pasta: ") +
                             QDir::toNativeSeparators(m_folder));
        break;
    case Result::DownloadFailed:
        m_prompt.message(
            Prompt::Icon::Warning, kAtencao,
            QStringLiteral(u"Erro ao baixar arquivos! verifique a conexão com a internet e tente "
                           u"novamente!"));
        break;
    case Result::NotAuthentic:
        // Only the outcomes that condemn the package delete it. After DownloadFailed,
        // InstallFailed or Cancelled, a package already in place is reused on the next run.
        removePackage();
        m_prompt.message(
            Prompt::Icon::Warning, kAtencao,
            QStringLiteral(u"O pacote de arquivos do WhatsAPP baixado não é autêntico (assinatura "
                           u"ausente ou inválida) e foi apagado! Nada foi instalado."));
        break;
    case Result::Refused:
        removePackage();
        m_prompt.message(Prompt::Icon::Warning, kAtencao,
                         QStringLiteral(u"O pacote de arquivos do WhatsAPP contém arquivos inválidos e foi "
                                        u"recusado! Nada foi instalado. Detalhe: ") +
                             outcome.detail);
        break;
    case Result::InstallFailed:
        m_prompt.message(
            Prompt::Icon::Warning, kAtencao,
            QStringLiteral(u"Erro ao instalar os arquivos do WhatsAPP! Nada foi instalado. Erro: ") +
                outcome.detail);
        break;
    case Result::Cancelled:
        m_prompt.message(Prompt::Icon::Information, kAtencao,
                         QStringLiteral(u"Download dos arquivos do WhatsAPP cancelado! Nada foi instalado."));
        break;
    // work never returns this; it comes only from the early check in VerificaArquivosWhats, which
    // has already shown its message.
    case Result::AlreadyInstalled:
        break;
    }
    emit finished(outcome.result);
}
