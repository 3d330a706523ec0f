#pragma once

// The supplier's download server for the tests: tests/fixtures/package-standin/server.py on
// 127.0.0.1 over HTTPS, with a certificate authority of its own, serving a temporary folder.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

class PackageStandIn {
public:
    PackageStandIn() {
        if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("www/notificacao")))
            throw std::runtime_error("cannot create the stand-in's folder");
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(QORVA_FIXTURES "/package-standin/server.py"),
                        m_dir.filePath(QStringLiteral("www")), m_dir.path()});
        if (!m_server.waitForStarted(10000))
            throw std::runtime_error("cannot start the download stand-in");
        while (!m_server.canReadLine()) {
            if (!m_server.waitForReadyRead(30000))
                throw std::runtime_error("the download stand-in did not report its port");
        }
        m_port = m_server.readLine().trimmed().toUShort();
    }
    ~PackageStandIn() {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
    PackageStandIn(const PackageStandIn&) = delete;
    PackageStandIn& operator=(const PackageStandIn&) = delete;

    QString address() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }

    // Serves `bytes` at /notificacao/<name>; empty `bytes` with `present` false removes it (404).
    void serve(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a served file");
    }
    void remove(const QString& name) const { QFile::remove(path(name)); }
    // The reply to `name` announces its whole length and stops half-way.
    void cut(const QString& name) const { serve(name + u".cut", {}); }
    // The reply to `name` trickles.
    void slow(const QString& name) const { serve(name + u".slow", {}); }
    // The reply to `name` hangs after its head.
    void stall(const QString& name) const { serve(name + u".stall", {}); }
    // The reply to `name` is this status with no body.
    void answer(const QString& name, int status) const {
        serve(name + u".status", QByteArray::number(status));
    }
    // The reply to `name` announces this many bytes.
    void announce(const QString& name, qint64 bytes) const {
        serve(name + u".length", QByteArray::number(bytes));
    }
    // Every variation of `name` set above is dropped.
    void plain(const QString& name) const {
        for (const char16_t* extra : {u".cut", u".slow", u".stall", u".status", u".length"})
            remove(name + QString::fromUtf16(extra));
    }

    QStringList requests() const {
        QFile file(m_dir.filePath(QStringLiteral("requests.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    void clearRequests() const { QFile::remove(m_dir.filePath(QStringLiteral("requests.log"))); }

private:
    QString path(const QString& name) const { return m_dir.filePath(u"www/notificacao/" + name); }

    QTemporaryDir m_dir;
    QProcess m_server;
    quint16 m_port = 0;
};
