#pragma once

#include <QDateTime>
#include <QString>

#include <curl/curl.h>

#include <memory>
#include <mutex>

struct x509_store_st;

// The authorities a channel's TLS connections trust, read once and kept while their files stay as
// they were: the system's bundle, plus the PEM file of "CertificadosCA" when one is named. Reading
// the system's bundle costs more than the rest of a letter's connection, and an e-mail walk opens
// one connection per customer. Shared by the copies of a ChannelContext; used from worker threads.
class TlsAuthorities {
public:
    TlsAuthorities();
    ~TlsAuthorities();
    TlsAuthorities(const TlsAuthorities&) = delete;
    TlsAuthorities& operator=(const TlsAuthorities&) = delete;

    enum class Applied {
        Kept,        // `curl` trusts the kept authorities
        NotKeptHere, // the network library cannot take them: set the authorities the usual way
        Failed,      // `error` says why the authorities cannot be read
    };
    // Sets `curl` to trust the system's authorities plus those of `extraPem` (empty for none),
    // reading the files only when they changed since the last call. `hold` keeps what `curl` was
    // given until the transfer has ended.
    Applied apply(CURL* curl, const QString& extraPem, QString& error, std::shared_ptr<void>& hold);

    // How many times the files were read, for tests.
    int reads() const;

private:
    struct FileStamp {
        QString path;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stamp(const QString& path);

    mutable std::mutex m_mutex;
    FileStamp m_system;
    FileStamp m_extra;
    std::shared_ptr<x509_store_st> m_store;
    int m_reads = 0;
};
