// The system's Chromium driven over its pipe: what a page and its server see of the browser's
// identity, a start over the profile lock of a killed browser, and a crash of the page or the
// browser reported as such.
#include "ManualClock.h"
#include "WhatsAppStandIn.h"

#include "relay/devtools/BrowserIdentity.h"
#include "relay/devtools/DevToolsConnection.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/devtools/HeadlessBrowser.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <csignal>

namespace {

// Answers every request with a small page and keeps the User-Agent header of the last one.
class TinyHttpServer {
public:
    TinyHttpServer() {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    for (const QByteArray& line : m_request.split('\n')) {
                        if (line.toLower().startsWith("user-agent:"))
                            m_userAgent = QString::fromLatin1(line.mid(11).trimmed());
                    }
                    m_request.clear();
                    const QByteArray body = "<html><head><title>tiny</title></head><body>tiny</body></html>";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: "
                                  "close\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()); }
    QString userAgent() const { return m_userAgent; }

private:
    QTcpServer m_server;
    QByteArray m_request;
    QString m_userAgent;
};

// The renderer processes in the browser's process group.
QList<qint64> renderersOf(qint64 browserPid) {
    QList<qint64> found;
    for (const QString& entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(u"/proc/"_qs + entry + u"/stat");
        QFile cmdline(u"/proc/"_qs + entry + u"/cmdline");
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // pid (comm) state ppid pgrp ...
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields[2].toLongLong() == browserPid &&
            cmdline.readAll().contains("--type=renderer"))
            found << pid;
    }
    return found;
}

class Chromium : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(BrowserLaunch::defaultProgram()))
            GTEST_SKIP() << "no Chromium at " << BrowserLaunch::defaultProgram().toStdString();
    }
    BrowserLaunch launch() const {
        return BrowserLaunch::fromSettings(dir.path() + u'/', dir.filePath(u"User Data"_qs),
                                           dir.filePath(u"cache"_qs));
    }
    void start(const BrowserLaunch& l) {
        browser = std::make_unique<HeadlessBrowser>(clock, l);
        QObject::connect(browser.get(), &HeadlessBrowser::ready, [this] { seen << u"ready"_qs; });
        QObject::connect(browser.get(), &HeadlessBrowser::failed, [this](const QString& why) {
            seen << u"failed"_qs;
            reason = why;
        });
        QObject::connect(browser.get(), &HeadlessBrowser::crashed, [this](const QString& why) {
            seen << u"crashed"_qs;
            reason = why;
        });
        QObject::connect(browser.get(), &HeadlessBrowser::ended, [this] { seen << u"ended"_qs; });
        browser->start();
    }
    bool waitFor(const QString& signal, int ms = 60000) {
        return waitUntil([&] { return seen.contains(signal); }, ms);
    }
    std::optional<DevToolsReply> pageCall(const QString& method, const QJsonObject& params) {
        std::optional<DevToolsReply> reply;
        browser->pageSession()->call(method, params, [&](const DevToolsReply& r) { reply = r; });
        waitUntil([&] { return reply.has_value(); }, 30000);
        return reply;
    }
    // The value of a script expression in the page.
    QJsonValue evaluate(const QString& expression) {
        const auto reply =
            pageCall(u"Runtime.evaluate"_qs, {{u"expression"_qs, expression}, {u"returnByValue"_qs, true}});
        return reply && reply->ok() ? reply->result.value(u"result").toObject().value(u"value")
                                    : QJsonValue();
    }
    void openPage(const QString& url) {
        ASSERT_TRUE(pageCall(u"Page.navigate"_qs, {{u"url"_qs, url}}).value_or(DevToolsReply{}).ok());
        ASSERT_TRUE(waitUntil(
            [&] {
                return evaluate(u"document.readyState"_qs).toString() == u"complete" &&
                       evaluate(u"location.href"_qs).toString() == url;
            },
            30000));
    }

    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<HeadlessBrowser> browser;
    QStringList seen;
    QString reason;
};

TEST_F(Chromium, ThePageAndItsServerSeeAPlainChromeThatIsNotAutomated) {
    TinyHttpServer server;
    start(launch());
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    const QString agent = browser->userAgent();
    const QString product = browser->version().value(u"product").toString(); // HeadlessChrome/156.0....
    const QString major = product.section(u'/', 1).section(u'.', 0, 0);
    EXPECT_FALSE(agent.contains(u"Headless")) << agent.toStdString();
    EXPECT_TRUE(agent.contains(u"Chrome/" + major + u'.')) << agent.toStdString();
    EXPECT_EQ(BrowserIdentity::cached(BrowserIdentity::cacheFile(launch().userDataDir), launch().program),
              agent);

    openPage(server.url());
    EXPECT_EQ(evaluate(u"navigator.userAgent"_qs).toString(), agent);
    EXPECT_EQ(server.userAgent(), agent);
    EXPECT_EQ(evaluate(u"navigator.webdriver"_qs), QJsonValue(false));
    const QJsonArray brands = evaluate(u"navigator.userAgentData.brands.map(b => b.brand)"_qs).toArray();
    for (const QJsonValue& b : brands)
        EXPECT_FALSE(b.toString().contains(u"Headless")) << b.toString().toStdString();

    browser->close();
    EXPECT_TRUE(waitFor(u"ended"_qs, 20000));
    EXPECT_FALSE(seen.contains(u"crashed"_qs));
}

TEST_F(Chromium, StartsOverTheProfileLockOfAKilledBrowser) {
    const QString profile = launch().userDataDir;
    QDir().mkpath(profile);
    // What a browser killed on a computer of another name leaves; Chromium itself refuses it.
    QFile::link(u"otherhost-4242"_qs, profile + u"/SingletonLock");
    QFile::link(u"/tmp/no-such-folder-of-a-dead-browser/SingletonSocket"_qs, profile + u"/SingletonSocket");
    QFile::link(u"1234"_qs, profile + u"/SingletonCookie");
    start(launch());
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    EXPECT_EQ(QFile::symLinkTarget(profile + u"/SingletonLock").section(u'/', -1).section(u'-', -1),
              QString::number(browser->pid()));
}

TEST_F(Chromium, ACrashedPageOrAKilledBrowserIsACrash) {
    start(launch());
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    TinyHttpServer server;
    openPage(server.url());
    const QList<qint64> renderers = renderersOf(browser->pid());
    ASSERT_FALSE(renderers.isEmpty());
    for (qint64 renderer : renderers)
        ::kill(pid_t(renderer), SIGKILL);
    ASSERT_TRUE(waitFor(u"crashed"_qs, 30000));
    EXPECT_TRUE(reason.contains(u"crash")) << reason.toStdString();

    seen.clear();
    start(launch());
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    ::kill(pid_t(browser->pid()), SIGKILL);
    ASSERT_TRUE(waitFor(u"crashed"_qs, 30000));
}

} // namespace
