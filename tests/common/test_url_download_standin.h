/*
 * Sets up a local download server for tests. The constructor makes a temporary folder with a "www"
 * subfolder, creates two certificate authorities and a server certificate signed by the first, and
 * starts a Python child process that runs an HTTPS and a plain HTTP server over "www". That child
 * logs every requested path to "requests.log". The order of steps matters: the certificates must
 * exist before the script loads them, and the ports are only known once the child prints them.
 * Tests build addresses with https, http and silent, place files with serve and remove, and read
 * the request log with requests.
 */
#pragma once

// A stand-in for the supplier's download server: an HTTPS and a plain HTTP server on 127.0.0.1,
// serving one folder, with a certificate authority made for the test run; plus a port that accepts
// connections and never answers.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

class HttpsStandIn {
public:
    HttpsStandIn() {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
        // "www" is the root the script serves from and the folder that serve and remove write to.
        QDir(m_dir.path()).mkpath(QStringLiteral("www"));
        makeCertificates();
        startServer();
        // No port is given, so the system picks a free one; silent() reads it back from
        // serverPort.
        if (!m_silent.listen(QHostAddress::LocalHost))
            throw std::runtime_error("cannot listen for the silent server");
    }

    // The child is killed rather than asked to stop, then given up to 5000 ms to end before the
    // members, the folder last, are destroyed.
    ~HttpsStandIn() {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    HttpsStandIn(const HttpsStandIn&) = delete;
    HttpsStandIn& operator=(const HttpsStandIn&) = delete;

    // The authority that signed the server's certificate, as a PEM file.
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    // A PEM file of an authority that signed nothing here.
    QString otherCaFile() const { return m_dir.filePath(QStringLiteral("other.pem")); }

    QString https(const QString& path) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_httpsPort).arg(path);
    }
    QString http(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path);
    }
    // An https address whose server accepts the connection and then says nothing.
    QString silent(const QString& path) const {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_silent.serverPort()).arg(path);
    }

    // Replaces any earlier file of that name. Opening fails, and so throws, when name points into
    // a subfolder of "www" that does not exist.
    void serve(const QString& name, const QByteArray& bytes) const {
        QFile file(m_dir.filePath(u"www/" + name));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a served file");
    }
    // A failed removal is ignored; a missing file then gets the default handler's not-found
    // answer.
    void remove(const QString& name) const { QFile::remove(m_dir.filePath(u"www/" + name)); }

    // The paths asked for so far, in order.
    QStringList requests() const {
        // The script writes only the path part of each request, with the query dropped. Before the
        // first request the log does not exist, so the list is empty.
        QFile file(m_dir.filePath(QStringLiteral("requests.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Runs in the temporary folder so that the relative file names in the arguments land there.
    // Stdout and stderr are merged so the error message carries all the output. The limit is 30 s.
    void run(const QString& program, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            throw std::runtime_error("failed: " + program.toStdString() + " " +
                                     args.join(u' ').toStdString() + "\n" + p.readAll().toStdString());
    }

    // Makes a self-signed authority with a P-256 key, no passphrase and a two-day life, marked as
    // a CA that may sign certificates. It writes name.key and name.pem.
    void makeAuthority(const QString& name, const QString& commonName) {
        run(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), name + u".key", QStringLiteral("-out"),
             name + u".pem", QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             u"/CN=" + commonName, QStringLiteral("-addext"),
             QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
             QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    }

    void makeCertificates() {
        // "ca" must come first because the server certificate is signed with ca.pem and ca.key.
        makeAuthority(QStringLiteral("ca"), QStringLiteral("Stand-in Test Authority"));
        makeAuthority(QStringLiteral("other"), QStringLiteral("Unrelated Test Authority"));
        run(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("server.key"),
             QStringLiteral("-out"), QStringLiteral("server.csr"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1")});
        QFile ext(m_dir.filePath(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write(
                "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n") < 0)
            throw std::runtime_error("cannot write the certificate extensions");
        // Closing flushes the text before openssl reads the file.
        ext.close();
        // -CAcreateserial writes a serial file next to ca.pem, so signing works without one made
        // beforehand.
        run(QStringLiteral("openssl"),
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
    }

    // In the script, "/redirect?to=X" answers 302 to X. "/stream?n=N" sends N bytes with no length
    // and closes the connection to mark the end. Any other path is served from root. Both servers
    // bind port 0, and the plain one runs on a daemon thread.
    void startServer() {
        constexpr char script[] = R"PY(
import http.server, os, ssl, sys, threading, urllib.parse
cert, key, root, log = sys.argv[1:5]
lock = threading.Lock()

class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *a, **k):
        super().__init__(*a, directory=root, **k)
    def log_message(self, *a):
        pass
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        with lock, open(log, "a") as f:
            f.write(url.path + "\n")
        if url.path == "/redirect":
            self.send_response(302)
            self.send_header("Location", query["to"][0])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if url.path == "/stream":
            # No length given: the body runs until the connection closes.
            left = int(query["n"][0])
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                while left > 0:
                    step = min(left, 65536)
                    self.wfile.write(b"a" * step)
                    left -= step
            except OSError:
                pass
            self.close_connection = True
            return
        super().do_GET()

secure = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
threading.Thread(target=plain.serve_forever, daemon=True).start()
print(secure.server_address[1], plain.server_address[1], flush=True)
secure.serve_forever()
)PY";
        // Stderr goes to the test's own stderr; stdout stays readable for the port line.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The four arguments after the script become sys.argv[1:5] in the order cert, key, root,
        // log.
        m_server.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral("-c"), QString::fromUtf8(script),
                        m_dir.filePath(QStringLiteral("server.pem")),
                        m_dir.filePath(QStringLiteral("server.key")), m_dir.filePath(QStringLiteral("www")),
                        m_dir.filePath(QStringLiteral("requests.log"))});
        if (!m_server.waitForStarted(10000))
            throw std::runtime_error("cannot start the stand-in server");
        // Waits in 10 s slices until a whole line is in, and throws if one slice passes with
        // nothing to read.
        while (!m_server.canReadLine()) {
            if (!m_server.waitForReadyRead(10000))
                throw std::runtime_error("the stand-in server did not report its ports");
        }
        // For example "40123 40124\n" gives the HTTPS port 40123 and the HTTP port 40124.
        const QList<QByteArray> ports = m_server.readLine().trimmed().split(' ');
        if (ports.size() != 2)
            throw std::runtime_error("the stand-in server reported no ports");
        m_httpsPort = ports.at(0).toUShort();
        m_httpPort = ports.at(1).toUShort();
    }

    // Declared first, so it is destroyed last, after the server process object and the silent
    // listener.
    QTemporaryDir m_dir;
    QProcess m_server;
    QTcpServer m_silent;
    quint16 m_httpsPort = 0;
    quint16 m_httpPort = 0;
};
