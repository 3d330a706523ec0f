/*
 * Verifies Ed25519 signatures with OpenSSL, either over a byte array or over an open file
 * memory-mapped for the check. Both entry points strictly decode the key and the signature from
 * base64, check their sizes and run a one-shot EVP_DigestVerify. Any failure returns authentic
 * false with the reason in error.
 */
#include "notifier/package/PackageSignature.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kSignatureBytes = 64;

// Deleters so that every return path frees the OpenSSL key and context.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Strict base64: anything but the alphabet, padding and surrounding line ends is an error.
bool decodeBase64(const QByteArray& text, QByteArray& out) {
    // AbortOnBase64DecodingErrors makes a stray character fail instead of being skipped. Trimming
    // first lets the signature file end with a newline.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    out = *decoded;
    return true;
}

SignatureCheck verify(const unsigned char* data, size_t size, const QByteArray& signatureFile,
                      const QString& publicKeyBase64) {
    SignatureCheck check;
    QByteArray key;
    // Key and signature sizes are checked before OpenSSL sees them: 32 and 64 bytes are the
    // Ed25519 sizes.
    if (!decodeBase64(publicKeyBase64.toLatin1(), key) || key.size() != kKeyBytes) {
        check.error = QStringLiteral("the public key is not base64 of 32 bytes");
        return check;
    }
    QByteArray signature;
    if (!decodeBase64(signatureFile, signature) || signature.size() != kSignatureBytes) {
        check.error = QStringLiteral("the signature is not base64 of 64 bytes");
        return check;
    }
    // Ed25519 takes no separate digest, hence the null digest in the init and the one-shot verify
    // over the whole message.
    std::unique_ptr<EVP_PKEY, KeyFree> publicKey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        size_t(key.size())));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!publicKey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
        check.error = QStringLiteral("the signature check could not be set up");
        return check;
    }
    const int result =
        EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                         size_t(signature.size()), data, size);
    // Only 1 is a match; 0 and negative error codes both count as not authentic.
    check.authentic = result == 1;
    if (!check.authentic)
        check.error = QStringLiteral("the signature does not match");
    return check;
}

} // namespace

SignatureCheck checkSignature(const QByteArray& data, const QByteArray& signatureFile,
                              const QString& publicKeyBase64) {
    return verify(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
                  signatureFile, publicKeyBase64);
}

SignatureCheck checkFileSignature(QFile& file, const QByteArray& signatureFile,
                                  const QString& publicKeyBase64) {
    const QString path = file.fileName();
    if (!file.isOpen() || !file.isReadable()) {
        SignatureCheck check;
        check.error = QStringLiteral("%1 is not open for reading").arg(path);
        return check;
    }
    // An empty file is verified directly as an empty message, without mapping.
    if (file.size() == 0)
        return verify(reinterpret_cast<const unsigned char*>(""), 0, signatureFile, publicKeyBase64);
    // Ed25519 signs the message as a whole, so the archive is mapped rather than streamed.
    const uchar* mapped = file.map(0, file.size());
    if (!mapped) {
        SignatureCheck check;
        check.error = QStringLiteral("cannot map %1: %2").arg(path, file.errorString());
        return check;
    }
    SignatureCheck check = verify(mapped, size_t(file.size()), signatureFile, publicKeyBase64);
    // The mapping is released before returning; the file itself stays open for the caller.
    file.unmap(const_cast<uchar*>(mapped));
    return check;
}
