#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// One HTTP(S) GET through libcurl, for the files the programs fetch from their supplier (the
// injected script, the relay package). Certificates are always verified; only http and https are
// spoken, and a redirect may never leave TLS once it was used.
struct UrlDownloadOptions {
    // Time limit of the whole transfer, redirects included; below 1 counts as 1.
    int timeoutMs = 10000;
    // A PEM file of authorities trusted beside the system's store; empty for the store alone.
    QString extraAuthorities;
    // Larger bodies are refused, so a hostile or broken server cannot exhaust memory or disk.
    qint64 maxBytes = 64LL * 1024 * 1024;
    // Extra request header lines, such as "Accept: text/html, */*".
    QList<QByteArray> headers;
    QByteArray userAgent;
    int maxRedirects = 5;
    // Called now and then with the bytes received so far and the announced total (0 while unknown);
    // returning false cancels the transfer. Runs on the thread that downloads.
    std::function<bool(qint64 received, qint64 total)> progress;
};

struct UrlDownloadResult {
    // What went wrong, so that a message can name the real reason.
    enum class Failure {
        None,
        Address,      // the address is not one that may be fetched
        Network,      // no connection, or it broke off
        Timeout,      // the transfer took longer than allowed
        Certificate,  // the server's certificate (or the trusted authorities) could not be accepted
        ServerAnswer, // the server answered with an error status or a refused redirect
        TooLarge,     // the body is larger than allowed
        Storage,      // the body could not be written where it was to go
        Cancelled,
    };
    bool ok = false;
    Failure failure = Failure::None;
    // Status of the last reply; 0 when none arrived.
    long httpStatus = 0;
    // The body of a successful reply (empty when it went to a file).
    QByteArray body;
    // Why the download failed; set whenever `ok` is false.
    QString error;
    // The TLS layer itself could not be used (as opposed to a peer it distrusted).
    bool tlsUnavailable = false;
    // The progress callback asked to stop.
    bool cancelled = false;
};

// Fetches `url` into memory. A reply with status 400 or above counts as a failure.
UrlDownloadResult urlDownload(const QString& url, const UrlDownloadOptions& options = {});

// Fetches `url` into the file `path`, which is replaced only when the whole body arrived; on failure
// an earlier file at `path` is left as it was.
UrlDownloadResult urlDownloadToFile(const QString& url, const QString& path,
                                    const UrlDownloadOptions& options = {});
