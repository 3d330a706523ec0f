/*
 * Creates, in a temporary folder, the key and certificate files that the TLS tests need, by
 * running the openssl tool once per step. The constructor does all the work, so every file exists
 * before any getter is called. The two self-signed authorities are made first because each server
 * certificate is signed with an authority's .pem and .key, which are found by bare file name in
 * the same folder. The getters only build paths under that folder and never check that the files
 * are there.
 */
#pragma once

// Certificates made for one test run with the openssl tool: an authority that the tests name in
// CertificadosCA, a server certificate for localhost and 127.0.0.1 that it signed, one it signed for
// another host name, and one from an authority nobody trusts.

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

class TestAuthority {
public:
    TestAuthority() {
        // Without the folder, every openssl step would write its files somewhere else, so
        // construction stops here.
        if (!m_dir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        makeAuthority(u"ca"_qs, u"Channels Test Authority"_qs);
        makeAuthority(u"untrusted-ca"_qs, u"Untrusted Test Authority"_qs);
        // Order matters: "ca" and "untrusted-ca" must already exist when a server certificate
        // names one of them as its issuer.
        makeServer(u"server"_qs, u"ca"_qs, u"DNS:localhost,IP:127.0.0.1"_qs);
        makeServer(u"wrong-host"_qs, u"ca"_qs, u"DNS:wrong.example"_qs);
        makeServer(u"untrusted"_qs, u"untrusted-ca"_qs, u"DNS:localhost,IP:127.0.0.1"_qs);
    }

    QString caFile() const { return path(u"ca.pem"_qs); }
    QString cert(const QString& name) const { return path(name + u".pem"); }
    QString key(const QString& name) const { return path(name + u".key"); }

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    void run(const QStringList& args) {
        QProcess p;
        // Working in the temporary folder is what lets the bare names such as "ca.key" in the
        // arguments resolve there.
        p.setWorkingDirectory(m_dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(u"openssl"_qs, args);
        // A timeout, a crash or a non-zero exit all throw, with the command line and the tool's
        // merged output as the message; nothing is retried.
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("openssl " + args.join(u' ').toStdString() + "\n" +
                                     p.readAll().toStdString());
    }

    void makeAuthority(const QString& name, const QString& commonName) {
        run({u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs,
             u"ec_paramgen_curve:prime256v1"_qs, u"-nodes"_qs, u"-keyout"_qs, name + u".key", u"-out"_qs,
             name + u".pem", u"-days"_qs, u"2"_qs, u"-subj"_qs, u"/CN=" + commonName, u"-addext"_qs,
             u"basicConstraints=critical,CA:TRUE"_qs, u"-addext"_qs,
             u"keyUsage=critical,keyCertSign,cRLSign"_qs});
    }

    void makeServer(const QString& name, const QString& authority, const QString& altNames) {
        run({u"req"_qs, u"-newkey"_qs, u"ec"_qs, u"-pkeyopt"_qs, u"ec_paramgen_curve:prime256v1"_qs,
             u"-nodes"_qs, u"-keyout"_qs, name + u".key", u"-out"_qs, name + u".csr", u"-subj"_qs,
             u"/CN=stand-in"_qs});
        QFile ext(path(name + u".ext"));
        // The extensions file is written and closed before the signing step, so openssl reads it
        // in full; the names in altNames decide which host names the certificate matches.
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write(QString(u"subjectAltName=" + altNames +
                              u"\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
                          .toLatin1()) < 0)
            throw std::runtime_error("cannot write the certificate extensions");
        ext.close();
        // -CAcreateserial writes a serial file beside the authority's files; the result overwrites
        // nothing but this name's .pem.
        run({u"x509"_qs, u"-req"_qs, u"-in"_qs, name + u".csr", u"-CA"_qs, authority + u".pem", u"-CAkey"_qs,
             authority + u".key", u"-CAcreateserial"_qs, u"-out"_qs, name + u".pem", u"-days"_qs, u"2"_qs,
             u"-extfile"_qs, name + u".ext"});
    }

    QTemporaryDir m_dir;
};
