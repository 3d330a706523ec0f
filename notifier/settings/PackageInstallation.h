#pragma once

#include "notifier/settings/PackageUnpacker.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class Prompt;

// Fetches the relay package and installs it (the "Baixar Arquivos do WhatsAPP" button): the package
// and its signature come from the supplier's server over verified TLS, the signature is checked
// against the configured key, and only an authentic package is unpacked. The transfer and the
// unpacking run on a worker thread; progress arrives as signals and the user can cancel. Messages
// are shown on the calling thread.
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
    };
    Q_ENUM(Result)

    // `folder` is the program folder with a trailing "/".
    PackageInstallation(const QString& folder, Prompt& prompt, QObject* parent = nullptr);
    ~PackageInstallation() override;

    // Starts the check and, where needed, the download and installation. Ends with finished();
    // a call while one runs is ignored.
    void VerificaArquivosWhats();
    bool isRunning() const { return m_worker != nullptr; }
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
        QString detail;
    };
    Outcome work(bool fetchPackage);
    void done(const Outcome& outcome);
    void removePackage() const;

    QString m_folder;
    Prompt& m_prompt;
    std::atomic_bool m_cancel{false};
    std::unique_ptr<QThread> m_worker;
};
