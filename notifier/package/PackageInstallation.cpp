/*
 * Drives one installation of the relay package per program folder, passing between the calling
 * thread and a single worker thread. VerificaArquivosWhats takes the folder's installation lock,
 * asking before taking over another holder's, and starts fetchAndStage on the worker.
 * fetchAndStage fetches the signature and, where needed, the package, checks the open package file
 * against the key and unpacks it into a staging folder. Its Outcome is queued back to staged,
 * which may ask about an older version and rechecks the lock before place runs on the worker. done
 * then drops staging and lock, shows the message for the Result and emits finished, while m_cancel
 * is polled by the worker throughout.
 */
#include "notifier/package/PackageInstallation.h"

#include "notifier/package/InstallationLock.h"
#include "notifier/package/PackageLog.h"
#include "notifier/package/PackageMarker.h"
#include "notifier/package/PackageSignature.h"
#include "notifier/package/PackageUnpacker.h"
#include "notifier/package/RelayFiles.h"

#include "common/platform/Addresses.h"
#include "common/platform/Prompt.h"
#include "common/platform/UrlDownload.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>

namespace {

// Title of every message box and question this class shows.
const QString kAtencao = QStringLiteral(u"ATENÇÃO");
// The answer that marks a signature missing on the server; it is reported as NoSignature instead
// of as a failed download.
constexpr int kHttpNotFound = 404;

// A large package over a slow line takes long; the user can cancel at any time.
constexpr int kPackageTimeoutMs = 3 * 60 * 60 * 1000;
// A signature is at most kMaxSignatureBytes, so one minute covers it, unlike the three hours given
// to the package.
constexpr int kSignatureTimeoutMs = 60 * 1000;
// Caps both the downloaded signature and the local signature file read. Base64 of a 64-byte
// signature is 88 characters, so this leaves ample room for line ends.
constexpr qint64 kMaxSignatureBytes = 4096;
// Progress signals go out at most once per 100 ms, plus one when the transfer completes.
constexpr int kProgressStepMs = 100;
// A write that fails with less than this free (or less than the announced size) failed for space.
constexpr qint64 kLowSpaceBytes = 64LL * 1024 * 1024;

using Reason = PackageFailure::Reason;

} // namespace

// An Outcome with only a Result: no failure, not staged and an empty detail, so done shows only
// the fixed message for that Result.
PackageInstallation::Outcome PackageInstallation::outcomeOf(Result result) {
    Outcome outcome;
    outcome.result = result;
    return outcome;
}

// prompt and clock are held by reference and must outlive the object.
PackageInstallation::PackageInstallation(const QString& folder, Prompt& prompt, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_folder(folder)
    , m_prompt(prompt)
    , m_clock(clock) {}

// Raises the cancel flag first so a transfer or unpacking stops at its next check, then waits, so
// the worker never outlives the members it uses.
PackageInstallation::~PackageInstallation() {
    m_cancel = true;
    if (m_worker)
        m_worker->wait();
}

// Only raises the flag. The worker polls it in the download progress callbacks and while
// unpacking, and staged checks it after the version question; the run then ends through done.
void PackageInstallation::cancel() {
    m_cancel = true;
}

// Deletes the local package and its kept signature, so the next press fetches both anew. done
// calls it only when the package was judged not authentic or was refused.
void PackageInstallation::removePackage() const {
    QFile::remove(m_folder + RelayFiles::package());
    QFile::remove(m_folder + RelayFiles::signature());
}

namespace {

// Local date and time of the lock holder's start, as shown in the busy messages.
QString holderTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral(u"dd/MM/yyyy 'às' hh:mm"));
}

// "... já estão sendo baixados ... Aguarde", naming who is at it.
QString busyText(const InstallationLock::Holder& holder, const QString& lockPath) {
    // An unreadable lock leaves machine and user unknown. The start time, when it could still be
    // read, is inserted after the lock path between commas.
    if (!holder.known)
        return QStringLiteral(u"Os arquivos do WhatsAPP já estão sendo baixados e instalados nesta pasta, "
                              u"mas não foi possível saber por qual computador: a trava %1%2 não pôde "
                              u"ser lida. Aguarde o término e tente novamente!")
            .arg(QDir::toNativeSeparators(lockPath),
                 holder.inicio.isValid() ? QStringLiteral(u", de ") + holderTime(holder.inicio) + u','
                                         : QString());
    return QStringLiteral(u"Os arquivos do WhatsAPP já estão sendo baixados e instalados nesta pasta pelo "
                          u"computador %1 (usuário %2), desde %3. Aguarde o término e tente novamente!")
        .arg(holder.computador, holder.usuario, holderTime(holder.inicio));
}

// Appended to busyText when the user is asked about taking over. It names the other computer only
// when the lock could be read.
QString takeOverQuestion(const InstallationLock::Holder& holder) {
    if (!holder.known)
        return QStringLiteral(u"\n\nSe nenhum computador está mais baixando os arquivos, a instalação pode "
                              u"continuar neste computador. Deseja assumir a instalação?");
    return QStringLiteral(u"\n\nSe o computador %1 não está mais baixando os arquivos (foi desligado, "
                          u"reiniciado ou mudou de nome durante o download), a instalação pode continuar "
                          u"neste computador. Deseja assumir a instalação iniciada pelo computador %1?")
        .arg(holder.computador);
}

} // namespace

// Every return before m_lock is set emits finished with nothing left running. Until then the lock
// object is a local, so those returns release it and isRunning stays false.
void PackageInstallation::VerificaArquivosWhats() {
    if (isRunning())
        return;
    const QString lockPath = m_folder + RelayFiles::installationLock();
    auto lock = std::make_unique<InstallationLock>(lockPath, m_clock);
    using Outcome = InstallationLock::Outcome;
    InstallationLock::Attempt taken = lock->tryTake();
    if (taken.outcome == Outcome::HeldElsewhere) {
        // The guard covers this object being deleted while the question is open; the isRunning
        // check below covers another run having started meanwhile.
        const QPointer<PackageInstallation> alive(this);
        const bool takeOver =
            m_prompt.ask(kAtencao, busyText(taken.holder, lockPath) + takeOverQuestion(taken.holder),
                         Prompt::Icon::Question, Prompt::Answer::No);
        if (!alive)
            return;
        // A No, or another run started during the question, ends as Busy without touching the
        // lock.
        if (!takeOver || isRunning()) {
            emit finished(Result::Busy);
            return;
        }
        qCInfo(lcPackage).noquote() << "taking over the installation lock"
                                    << (taken.holder.known
                                            ? taken.holder.computador + u' ' + taken.holder.usuario
                                            : QStringLiteral("that cannot be read"))
                                    << taken.holder.inicio.toString(Qt::ISODate);
        // The takeover is attempted against the holder that was shown. Its outcome goes through
        // the same checks below as a first attempt.
        taken = lock->takeOver(taken.holder);
    }
    // A held outcome, whether from the first attempt or from a takeover, ends as Busy with a plain
    // warning and no question.
    if (taken.outcome == Outcome::HeldHere || taken.outcome == Outcome::HeldElsewhere) {
        m_prompt.message(Prompt::Icon::Warning, kAtencao, busyText(taken.holder, lockPath));
        emit finished(Result::Busy);
        return;
    }
    // The lock could not be handled at all. The user sees a storage problem for the folder, and
    // the lock's own error goes only to the log.
    if (taken.outcome == Outcome::Failed) {
        qCWarning(lcPackage).noquote() << "installation lock:" << taken.error;
        PackageFailure failure;
        failure.reason = Reason::Storage;
        failure.folder = QDir::toNativeSeparators(m_folder);
        m_prompt.message(Prompt::Icon::Warning, kAtencao, packageFailureText(failure));
        emit finished(Result::DownloadFailed);
        return;
    }
    // A marker in the folder counts as an installed package: nothing is fetched, and the
    // still-local lock is released on return.
    if (QFile::exists(m_folder + RelayFiles::marker())) {
        m_prompt.message(
            Prompt::Icon::Warning, kAtencao,
            QStringLiteral(u"Os arquivos necessários para o WhatsAPP foram localizados na pasta: ") +
                QDir::toNativeSeparators(m_folder));
        emit finished(Result::AlreadyInstalled);
        return;
    }
    // From here isRunning is true until done resets m_lock.
    m_lock = std::move(lock);
    emit noticeVisible(true);
    // An existing package file is reused and only checked and unpacked. Its kept signature is then
    // read locally when present.
    const bool fetchPackage = !QFile::exists(m_folder + RelayFiles::package());
    m_prompt.message(Prompt::Icon::Warning, kAtencao,
                     fetchPackage
                         ? QStringLiteral(u"Novos arquivos necessários para configurar o WhatsAPP serão "
                                          u"baixados e instalados, por favor aguarde!")
                         : QStringLiteral(u"Novos arquivos necessários para configurar o WhatsAPP serão "
                                          u"baixados e instalados, por favor aguarde! "));
    // Cleared, because a cancel left over from an earlier run would otherwise stop this one at
    // once.
    m_cancel = false;
    // Chain: fetchAndStage on the worker, then staged here, then place on the worker, then done
    // here.
    runOnWorker([this, fetchPackage] { return fetchAndStage(fetchPackage); }, &PackageInstallation::staged);
}

// The worker runs work and posts then(outcome) to this object with a queued call, so then always
// runs on the object's thread. A previous worker must have finished before this replaces m_worker,
// as staged and done ensure by waiting first.
void PackageInstallation::runOnWorker(std::function<Outcome()> work,
                                      void (PackageInstallation::*then)(const Outcome&)) {
    m_worker.reset(QThread::create([this, work = std::move(work), then] {
        const Outcome outcome = work();
        QMetaObject::invokeMethod(
            this, [this, outcome, then] { (this->*then)(outcome); }, Qt::QueuedConnection);
    }));
    m_worker->start();
}

namespace {

struct FailureOutcome {
    PackageFailure failure;
    QString detail;
};

// Maps a failed transfer to the reason shown. A storage failure counts as a full disk when free
// space is below the larger of the announced size and 64 MiB. With 1 GiB announced and 500 MiB
// free it is DiskFull; with nothing announced and 100 MiB free it is Storage. An unknown
// (negative) free space stays Storage, and unmatched failures fall back to Network.
Reason downloadReason(const UrlDownloadResult& fetched, const QString& folder, qint64 announced) {
    using Failure = UrlDownloadResult::Failure;
    switch (fetched.failure) {
    case Failure::Timeout:
        return Reason::Timeout;
    case Failure::Certificate:
        return Reason::Certificate;
    case Failure::ServerAnswer:
        return Reason::ServerAnswer;
    case Failure::TooLarge:
        return Reason::TooLarge;
    case Failure::Storage: {
        const QStorageInfo storage(folder);
        const bool full = storage.isValid() && storage.bytesAvailable() >= 0 &&
                          storage.bytesAvailable() < qMax(announced, kLowSpaceBytes);
        return full ? Reason::DiskFull : Reason::Storage;
    }
    default:
        return Reason::Network;
    }
}

} // namespace

// Runs on the worker and never touches the prompt. Every early return leaves staged false, so
// staged passes the Outcome straight to done.
PackageInstallation::Outcome PackageInstallation::fetchAndStage(bool fetchPackage) {
    const Addresses addresses(m_folder);
    const QString packageFile = m_folder + RelayFiles::package();
    const QString signatureFile = m_folder + RelayFiles::signature();
    const QString nativeFolder = QDir::toNativeSeparators(m_folder);

    // A cancelled transfer carries no failure, so done shows only the cancel message. Otherwise
    // the HTTP status, the size limit and the folder travel with the reason for
    // packageFailureText.
    auto downloadFailed = [&](const UrlDownloadResult& fetched, qint64 limit, qint64 announced) {
        Outcome outcome;
        if (fetched.cancelled) {
            outcome.result = Result::Cancelled;
            return outcome;
        }
        PackageFailure failure;
        failure.reason = downloadReason(fetched, m_folder, announced);
        failure.httpStatus = fetched.httpStatus;
        failure.limitBytes = limit;
        failure.folder = nativeFolder;
        outcome.result = Result::DownloadFailed;
        outcome.failure = failure;
        outcome.detail = fetched.error;
        return outcome;
    };

    // The signature first: a package that has none is never fetched.
    QByteArray signatureText;
    // A kept signature is used only when the package is kept too, so a fresh package download
    // always comes with a freshly fetched signature.
    if (!fetchPackage) {
        QFile local(signatureFile);
        if (local.open(QIODevice::ReadOnly))
            signatureText = local.read(kMaxSignatureBytes);
    }
    // An empty or unreadable local signature leads to a download, which later also rewrites the
    // kept file.
    const bool fetchSignature = signatureText.isEmpty();
    if (fetchSignature) {
        UrlDownloadOptions options;
        options.extraAuthorities = addresses.certificadosCA();
        options.timeoutMs = kSignatureTimeoutMs;
        options.maxBytes = kMaxSignatureBytes;
        // Returning false aborts the transfer. The signature's progress is not shown.
        options.progress = [this](qint64, qint64) { return !m_cancel.load(); };
        const UrlDownloadResult fetched =
            urlDownload(addresses.downloads() + RelayFiles::signaturePath(), options);
        // A 404 means the server offers no signature. It ends as NotAuthentic before the package
        // is requested, and done then deletes any local package.
        if (!fetched.ok && !fetched.cancelled && fetched.httpStatus == kHttpNotFound) {
            Outcome outcome;
            outcome.result = Result::NotAuthentic;
            outcome.failure =
                PackageFailure{Reason::NoSignature, fetched.httpStatus, 0, {}, nativeFolder, {}};
            outcome.detail = QStringLiteral("no signature on the server");
            return outcome;
        }
        if (!fetched.ok)
            return downloadFailed(fetched, kMaxSignatureBytes, 0);
        signatureText = fetched.body;
    }
    // Checked between the two transfers so a cancel during a quick signature fetch does not start
    // the large one.
    if (m_cancel)
        return outcomeOf(Result::Cancelled);

    if (fetchPackage) {
        UrlDownloadOptions options;
        options.extraAuthorities = addresses.certificadosCA();
        options.timeoutMs = kPackageTimeoutMs;
        options.maxBytes = kMaxPackageBytes;
        QElapsedTimer sinceShown;
        qint64 shown = -1;
        qint64 announced = 0;
        // sinceShown and shown are captured by value in a mutable lambda, so they persist across
        // calls; announced is captured by reference for downloadFailed's space check. With reports
        // every 10 ms, about one in ten is emitted. A report of the full total is emitted even
        // within 100 ms, and a repeat of the same byte count is never emitted.
        options.progress = [this, sinceShown, shown, &announced](qint64 received, qint64 total) mutable {
            announced = total;
            // The transfer reports many times a second; the window needs a few updates.
            const bool complete = total > 0 && received == total;
            if (received != shown &&
                (complete || !sinceShown.isValid() || sinceShown.elapsed() >= kProgressStepMs)) {
                shown = received;
                sinceShown.start();
                // The callback runs on the worker, so the signal is queued to this object's
                // thread.
                QMetaObject::invokeMethod(
                    this, [this, received, total] { emit progress(received, total); }, Qt::QueuedConnection);
            }
            return !m_cancel.load();
        };
        // The body lands under a temporary name and takes the package's name only when complete.
        const UrlDownloadResult fetched =
            urlDownloadToFile(addresses.downloads() + RelayFiles::packagePath(), packageFile, options);
        if (!fetched.ok)
            return downloadFailed(fetched, kMaxPackageBytes, announced);
    }
    // Written only after the package arrived. A failure to keep it is only logged, since the check
    // below uses the signature held in memory.
    if (fetchSignature) {
        // Kept beside the package, so that pressing the button again needs no server.
        QSaveFile kept(signatureFile);
        if (!kept.open(QIODevice::WriteOnly) || kept.write(signatureText) != signatureText.size() ||
            !kept.commit())
            qCWarning(lcPackage).noquote() << "cannot keep" << signatureFile << kept.errorString();
    }
    if (m_cancel)
        return outcomeOf(Result::Cancelled);

    // One open file is checked and then unpacked: a file put under its name meanwhile is never read.
    QFile package(packageFile);
    // An unopenable package is an installation failure that names the package file, not a download
    // one.
    if (!package.open(QIODevice::ReadOnly)) {
        Outcome outcome;
        outcome.result = Result::InstallFailed;
        outcome.failure =
            PackageFailure{Reason::InstallStorage, 0, 0, RelayFiles::package(), nativeFolder, {}};
        outcome.detail = package.errorString();
        return outcome;
    }
    // The whole open file is checked, and this same QFile is then handed to extractPackage, which
    // reads through its descriptor.
    const SignatureCheck check = checkFileSignature(package, signatureText, addresses.chavePacote());
    if (!check.authentic) {
        Outcome outcome;
        outcome.result = Result::NotAuthentic;
        outcome.failure = PackageFailure{Reason::NotAuthentic, 0, 0, {}, nativeFolder, {}};
        outcome.detail = check.error;
        return outcome;
    }

    // Creating the staging clears any earlier staging folder. On a failed return the unique_ptr
    // deletes it, and with it the staged files.
    auto staging = std::make_unique<PackageStaging>(m_folder);
    UnpackOptions unpackOptions;
    // Lets the unpacker stop between entries and blocks when the user cancels.
    unpackOptions.cancel = &m_cancel;
    const UnpackResult unpacked = extractPackage(package, *staging, unpackOptions);
    if (unpacked.outcome != UnpackResult::Outcome::Installed)
        return unpackFailed(unpacked, unpackOptions.maxTotalBytes);

    Outcome outcome;
    outcome.staged = true;
    const QVersionNumber packageVersion = markerVersion(staging->marker());
    QFile installed(m_folder + RelayFiles::marker());
    const QVersionNumber installedVersion =
        installed.open(QIODevice::ReadOnly) ? markerVersion(installed.read(1024 * 1024)) : QVersionNumber();
    outcome.packageVersion = packageVersion.toString();
    outcome.installedVersion = installedVersion.toString();
    // Only when both versions are known and the package's is lower is the user asked. Versions
    // compare segment by segment, so 1.4 is older than 1.10 because 4 < 10; a missing version on
    // either side installs without asking.
    outcome.olderThanInstalled =
        !packageVersion.isNull() && !installedVersion.isNull() && packageVersion < installedVersion;
    // Handed to the object so place can move it. staged, and then place, run only after this
    // thread posts its result.
    m_staging = std::move(staging);
    return outcome;
}

// Cancelled ends without a failure, so done shows only the cancel message. Refused problems map
// onto their reasons, any other problem being shown as Damaged, and a failed write is
// InstallDiskFull only for DiskFull. keptBackup stays empty when everything was put back.
PackageInstallation::Outcome PackageInstallation::unpackFailed(const UnpackResult& unpacked,
                                                               qint64 maxTotalBytes) const {
    Outcome outcome;
    outcome.detail = unpacked.error;
    PackageFailure failure;
    failure.name = unpacked.name;
    failure.folder = QDir::toNativeSeparators(m_folder);
    failure.limitBytes = maxTotalBytes;
    failure.keptBackup = QDir::toNativeSeparators(unpacked.keptBackup);
    using Problem = UnpackResult::Problem;
    switch (unpacked.outcome) {
    case UnpackResult::Outcome::Cancelled:
    case UnpackResult::Outcome::Installed:
        outcome.result = Result::Cancelled;
        return outcome;
    case UnpackResult::Outcome::Refused:
        outcome.result = Result::Refused;
        failure.reason = unpacked.problem == Problem::UnsafeName ? Reason::UnsafeName
                         : unpacked.problem == Problem::NotAFile ? Reason::NotAFile
                         : unpacked.problem == Problem::NoMarker ? Reason::NoMarker
                         : unpacked.problem == Problem::TooLarge ? Reason::ContentsTooLarge
                                                                 : Reason::Damaged;
        break;
    case UnpackResult::Outcome::Failed:
        outcome.result = Result::InstallFailed;
        failure.reason =
            unpacked.problem == Problem::DiskFull ? Reason::InstallDiskFull : Reason::InstallStorage;
        break;
    }
    outcome.failure = failure;
    return outcome;
}

// Joined first, so that runOnWorker or done can replace the finished thread.
void PackageInstallation::staged(const Outcome& outcome) {
    if (m_worker) {
        m_worker->wait();
        m_worker.reset();
    }
    // Failures and cancels from fetching or unpacking go straight to done.
    if (!outcome.staged) {
        done(outcome);
        return;
    }
    if (outcome.olderThanInstalled) {
        const QPointer<PackageInstallation> alive(this);
        const bool install = m_prompt.ask(
            kAtencao,
            QStringLiteral(u"O pacote de arquivos do WhatsAPP baixado é da versão %1, mais antiga que a "
                           u"instalada (versão %2). Deseja instalar a versão mais antiga mesmo assim?")
                .arg(outcome.packageVersion, outcome.installedVersion),
            Prompt::Icon::Question, Prompt::Answer::No);
        if (!alive)
            return;
        // A cancel pressed while the question was open ends as Cancelled even after a Yes. A No is
        // Declined, which done ends without a message.
        if (!install || m_cancel) {
            done(outcomeOf(install ? Result::Cancelled : Result::Declined));
            return;
        }
    }
    // Another computer may have taken the installation over while this one downloaded or asked.
    if (!m_lock->held()) {
        const InstallationLock::Holder now = m_lock->holder();
        m_prompt.message(
            Prompt::Icon::Warning, kAtencao,
            now.known ? QStringLiteral(u"A instalação dos arquivos do WhatsAPP foi assumida pelo computador "
                                       u"%1 (usuário %2). Nada foi instalado por este computador.")
                            .arg(now.computador, now.usuario)
                      : QStringLiteral(u"A instalação dos arquivos do WhatsAPP foi assumida por outro "
                                       u"computador. Nada foi instalado por este computador."));
        done(outcomeOf(Result::Busy));
        return;
    }
    // Moving files runs on the worker too; done receives its Outcome.
    runOnWorker([this] { return place(); }, &PackageInstallation::done);
}

// Runs on the worker. Releasing the staging right after placing deletes the staging folder whether
// or not the move succeeded.
PackageInstallation::Outcome PackageInstallation::place() {
    const UnpackResult placed = placePackage(*m_staging, m_folder);
    m_staging.reset();
    if (placed.outcome == UnpackResult::Outcome::Installed)
        return outcomeOf(Result::Installed);
    return unpackFailed(placed, 0);
}

// Common end of every run that got past the lock. It joins the worker, drops the staging, releases
// the lock so isRunning turns false, and hides the notice before any message is shown.
void PackageInstallation::done(const Outcome& outcome) {
    if (m_worker) {
        m_worker->wait();
        m_worker.reset();
    }
    m_staging.reset();
    m_lock.reset();
    emit noticeVisible(false);
    // Only the log gets the technical detail; the user sees packageFailureText.
    if (!outcome.detail.isEmpty())
        qCWarning(lcPackage).noquote() << "relay package:" << outcome.result << outcome.detail;
    switch (outcome.result) {
    case Result::Installed:
        m_prompt.message(Prompt::Icon::Information, kAtencao,
                         QStringLiteral(u"Novos arquivos necessários para configurar o WhatsAPP foram "
                                        u"instalados com sucesso na pasta: ") +
                             QDir::toNativeSeparators(m_folder));
        break;
    case Result::NotAuthentic:
    case Result::Refused:
        // A package that failed its signature or was refused is deleted together with its
        // signature, so pressing again downloads both.
        removePackage();
        [[fallthrough]];
    case Result::DownloadFailed:
    case Result::InstallFailed:
        m_prompt.message(Prompt::Icon::Warning, kAtencao,
                         outcome.failure ? packageFailureText(*outcome.failure) : QString());
        break;
    case Result::Cancelled:
        m_prompt.message(Prompt::Icon::Information, kAtencao,
                         QStringLiteral(u"Download dos arquivos do WhatsAPP cancelado! Nada foi instalado."));
        break;
    // Declined follows the user's own answer, and a Busy reaching done has already shown its
    // message in staged.
    case Result::Declined:
    case Result::AlreadyInstalled:
    case Result::Busy:
        break;
    }
    emit finished(outcome.result);
}
