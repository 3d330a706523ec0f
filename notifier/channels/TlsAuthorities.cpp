/*
 * Keeps one OpenSSL certificate store built from the system's CA bundle, or from the bundle that
 * joins it with an extra PEM file, and hands it to each curl handle through the TLS context
 * callback. A file is parsed again only when its path, size or modification time changes. apply
 * compares these stamps under the mutex, rebuilds the shared store when one differs, then installs
 * it outside the lock. The caller keeps the store alive through `hold`.
 */
#include "notifier/channels/TlsAuthorities.h"

#include "common/platform/CurlAuthorities.h"
#include "notifier/channels/ChannelContext.h"

#include <QFileInfo>

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {

// Debian's bundle, for a libcurl that does not say where its own is.
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct InfoStackFree {
    void operator()(STACK_OF(X509_INFO) * infos) const { sk_X509_INFO_pop_free(infos, X509_INFO_free); }
};

// The certificates of the PEM text `pem` in a store that checks as libcurl's own does; null when
// it holds none.
std::shared_ptr<X509_STORE> storeOf(const QByteArray& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    if (!bio)
        return nullptr;
    std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    if (!infos)
        return nullptr;
    std::shared_ptr<X509_STORE> store(X509_STORE_new(), StoreFree());
    if (!store)
        return nullptr;
    int added = 0;
    for (int i = 0; i < sk_X509_INFO_num(infos.get()); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
        if (info->x509 && X509_STORE_add_cert(store.get(), info->x509) == 1)
            ++added;
    }
    // With no usable certificate, null makes apply answer NotKeptHere, so curl reads the
    // authorities the usual way.
    if (added == 0)
        return nullptr;
    X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

CURLcode installStore(CURL*, void* sslContext, void* store) {
    // The context takes its own reference.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

} // namespace

std::shared_ptr<TlsAuthorities> newTlsAuthorities() {
    return std::make_shared<TlsAuthorities>();
}

TlsAuthorities::TlsAuthorities() = default;
TlsAuthorities::~TlsAuthorities() = default;

// A missing file gets size -1 and an invalid time, so a file that appears later changes the stamp
// and forces a new read.
TlsAuthorities::FileStamp TlsAuthorities::stamp(const QString& path) {
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    return {path, info.exists() ? info.size() : -1, info.lastModified()};
}

int TlsAuthorities::reads() const {
    const std::lock_guard lock(m_mutex);
    return m_reads;
}

TlsAuthorities::Applied TlsAuthorities::apply(CURL* curl, const QString& extraPem, QString& error,
                                              std::shared_ptr<void>& hold) {
    char* builtIn = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CAINFO, &builtIn);
    // libcurl may report no built-in CA path; the fixed bundle path stands in for it then.
    const QString systemPath = builtIn ? QString::fromLocal8Bit(builtIn) : QString::fromLatin1(kSystemBundle);
    std::shared_ptr<X509_STORE> store;
    {
        const std::lock_guard lock(m_mutex);
        const FileStamp system = stamp(systemPath);
        const FileStamp extra = stamp(extraPem);
        if (!m_store || system != m_system || extra != m_extra) {
            // Dropped first, so a read that fails leaves no stale store behind and the next call
            // tries again.
            m_store.reset();
            QByteArray pem;
            if (extraPem.isEmpty()) {
                QString systemError;
                // The read error is not kept: an unreadable bundle gives empty text, no store, and
                // so NotKeptHere.
                pem = readSmallFile(systemPath, systemError);
            } else if (!buildAuthorityBundle(curl, extraPem, pem, error)) {
                return Applied::Failed;
            }
            // Counted on every attempt, including ones that end with no store.
            ++m_reads;
            m_store = storeOf(pem);
            if (!m_store)
                return Applied::NotKeptHere;
            // The stamps are recorded only after a store was built, so a failed read is retried on
            // the next call.
            m_system = system;
            m_extra = extra;
        }
        // Copied under the lock, so a rebuild by another thread cannot free the store this handle
        // uses.
        store = m_store;
    }
    // Only an OpenSSL build of the network library hands its TLS context over.
    if (curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &installStore) != CURLE_OK)
        return Applied::NotKeptHere;
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, store.get());
    // curl holds only the raw pointer until its callback runs, so `hold` keeps the store alive for
    // the transfer.
    hold = store;
    // Nothing left for the library to read for itself.
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    return Applied::Kept;
}
