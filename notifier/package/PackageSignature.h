#pragma once

#include <QByteArray>
#include <QString>

class QFile;

// The relay package is signed by its supplier with Ed25519: the signature file holds one line of
// base64 of the 64-byte signature of the archive's bytes, the public key is base64 of its 32 raw
// bytes.
struct SignatureCheck {
    bool authentic = false;
    // Why the package is not authentic (or could not be checked); empty when it is.
    QString error;
};

SignatureCheck checkSignature(const QByteArray& data, const QByteArray& signatureFile,
                              const QString& publicKeyBase64);

// The same over an open file, read without copying it into memory. The caller keeps `file` open and
// reads the package from it afterwards, so what is used is what was checked, whatever happens to
// the file's name meanwhile.
SignatureCheck checkFileSignature(QFile& file, const QByteArray& signatureFile,
                                  const QString& publicKeyBase64);
