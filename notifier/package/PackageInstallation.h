#pragma once

#include "notifier/package/PackageFailure.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PackageStaging;
struct UnpackResult;
class Prompt;
class Clock;
class InstallationLock;

// Fetches the relay package and installs it (the "Baixar Arquivos do WhatsAPP" button): the
// signature comes first, so a package without one is never fetched; then the package, over
// verified TLS; the open file is checked against the configured key and that same file is
// unpacked. The transfers and the unpacking run on a worker thread; progress arrives as signals and
// the user can cancel at any point of a transfer. One installation at a time runs on a program
// folder, whatever window, user or computer starts it (InstallationLock); the user may take over
// another computer's after a question that names it. Messages and questions are shown on the
// calling thread.
class PackageInstallation : public QObject {
    Q_OBJECT
public:
    enum class Result {
        AlreadyInstalled,
        Installed,
        DownloadFailed,
        NotAuthentic,
        Refused,
        InstallFailed,
        Cancelled,
        Busy,     // another installation runs on this program folder
        Declined, // the user kept the newer version that is installed
    };
    Q_ENUM(Result)

    // `folder` is the program folder with a trailing "/"; `clock` judges the age of another
    // installation's lock.
    PackageInstallation(const QString& folder, Prompt& prompt, Clock& clock, QObject* parent = nullptr);
    ~PackageInstallation() override;

    // Starts the check and, where needed, the download and installation. Ends with finished();
    // a call while one runs is ignored.
    void VerificaArquivosWhats();
    // From the start of a download to its last message, the question on the version included.
    bool isRunning() const { return m_lock != nullptr; }
    // Stops the transfer (or the unpacking) as soon as possible; nothing is installed.
    void cancel();

    // The largest package accepted.
    static constexpr qint64 kMaxPackageBytes = 1024LL * 1024 * 1024;

signals:
    // The notice "Aguarde! baixando arquivos necessários" is to be shown or hidden.
    void noticeVisible(bool visible);
    // Bytes received so far and the announced total (0 while unknown).
    void progress(qint64 received, qint64 total);
    void finished(PackageInstallation::Result result);

private:
    struct Outcome {
        Result result = Result::InstallFailed;
        std::optional<PackageFailure> failure;
        // Staged and ready to move into place; the versions decide whether to ask first.
        bool staged = false;
        QString packageVersion;
        QString installedVersion;
        bool olderThanInstalled = false;
        QString detail; // for the log
    };
    static Outcome outcomeOf(Result result);
    void runOnWorker(std::function<Outcome()> work, void (PackageInstallation::*then)(const Outcome&));
    Outcome fetchAndStage(bool fetchPackage);
    Outcome place();
    Outcome unpackFailed(const UnpackResult& unpacked, qint64 maxTotalBytes) const;
    void staged(const Outcome& outcome);
    void done(const Outcome& outcome);
    void removePackage() const;

    QString m_folder;
    Prompt& m_prompt;
    std::atomic_bool m_cancel{false};
    Clock& m_clock;
    std::unique_ptr<InstallationLock> m_lock;
    std::unique_ptr<PackageStaging> m_staging;
    std::unique_ptr<QThread> m_worker;
};
