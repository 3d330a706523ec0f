#include "common/platform/CurlAuthorities.h"

#include <QFile>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcAuthorities, "qorva.common.platform.authorities")

// Debian's bundle, for a libcurl that does not say where its own is.
constexpr char kSystemBundle[] = "/etc/ssl/certs/ca-certificates.crt";

} // namespace

QByteArray readSmallFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    // Authority bundles are a few hundred kilobytes; anything near this size is not one.
    constexpr qint64 kMaxBundle = 16LL * 1024 * 1024;
    if (file.size() > kMaxBundle) {
        error = QStringLiteral("file too large");
        return {};
    }
    return file.readAll();
}

// libcurl's own authority setting replaces the system's bundle instead of adding to it, so the extra
// authorities travel together with a copy of that bundle.
bool buildAuthorityBundle(CURL* curl, const QString& extraPem, QByteArray& bundle, QString& error) {
    QString readError;
    const QByteArray extra = readSmallFile(extraPem, readError);
    if (!readError.isEmpty()) {
        error = QStringLiteral("cannot read the authorities file %1: %2").arg(extraPem, readError);
        return false;
    }
    if (!extra.contains("-----BEGIN CERTIFICATE-----")) {
        error = QStringLiteral("the authorities file %1 holds no PEM certificate").arg(extraPem);
        return false;
    }
    char* builtIn = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CAINFO, &builtIn);
    const QString systemPath = builtIn ? QString::fromLocal8Bit(builtIn) : QString::fromLatin1(kSystemBundle);
    QString systemError;
    bundle = readSmallFile(systemPath, systemError);
    if (!systemError.isEmpty())
        qCWarning(lcAuthorities) << "system authority bundle" << systemPath << "unreadable:" << systemError;
    bundle += '\n';
    bundle += extra;
    return true;
}
