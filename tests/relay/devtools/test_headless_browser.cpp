// The browser's life against the scripted stand-in browser: the start up to an attached page, the
// user agent learnt once per browser program, the ways it can end, and the orderly close that
// kills a browser which stays.
#include "ManualClock.h"
#include "WhatsAppStandIn.h"

#include "relay/devtools/BrowserIdentity.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/devtools/HeadlessBrowser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kPageAgent = QStringLiteral(
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/150.0.0.0 Safari/537.36");

class Browser : public ::testing::Test {
protected:
    BrowserLaunch launch(const QStringList& fakeOptions = {}) const {
        BrowserLaunch l;
        l.program = QStringLiteral(FAKE_BROWSER);
        l.userDataDir = dir.filePath(QStringLiteral("User Data"));
        l.cacheDir = dir.filePath(QStringLiteral("cache"));
        l.extraArguments = fakeOptions;
        l.extraArguments << QStringLiteral("--fake-log=") + logFile();
        return l;
    }
    QString logFile() const { return dir.filePath(QStringLiteral("browser.log")); }
    // The argument lists the stand-in was started with, one per start.
    QStringList starts() const {
        QFile f(logFile());
        QStringList found;
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (line.startsWith("ARGS "))
                    found << QString::fromUtf8(line.mid(5));
            }
        }
        return found;
    }

    // Starts a browser and follows its signals.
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
    bool waitFor(const QString& signal, int ms = 20000) {
        return waitUntil([&] { return seen.contains(signal); }, ms);
    }

    QTemporaryDir dir;
    ManualClock clock;
    std::unique_ptr<HeadlessBrowser> browser;
    QStringList seen;
    QString reason;
};

TEST_F(Browser, StartsWithItsPageAttachedAndLearnsItsUserAgentOnce) {
    start(launch());
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    EXPECT_EQ(browser->state(), HeadlessBrowser::State::Ready);
    ASSERT_NE(browser->pageSession(), nullptr);
    EXPECT_EQ(browser->pageSession()->sessionId(), u"S-PAGE1");
    EXPECT_EQ(browser->pageTargetId(), u"PAGE1");
    EXPECT_EQ(browser->userAgent(), kPageAgent);
    EXPECT_EQ(browser->version().value(u"product").toString(), u"HeadlessChrome/150.0.1.2");

    // A short start of its own to learn the agent, then the real one with the agent given.
    QStringList runs = starts();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_FALSE(runs[0].contains(u"--user-agent="));
    EXPECT_FALSE(runs[0].contains(launch().userDataDir));
    EXPECT_TRUE(runs[1].contains(u"--user-agent=" + kPageAgent));
    EXPECT_TRUE(runs[1].contains(u"--user-data-dir=" + launch().userDataDir));

    // The next start of the same program knows it already.
    browser->close();
    ASSERT_TRUE(waitFor(u"ended"_qs));
    seen.clear();
    start(launch());
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    runs = starts();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_TRUE(runs[2].contains(u"--user-agent=" + kPageAgent));
}

TEST_F(Browser, WithoutAProfileFolderTheAgentIsLearntAndStillGiven) {
    BrowserLaunch l = launch();
    l.userDataDir.clear();
    l.cacheDir.clear();
    start(l);
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    EXPECT_EQ(browser->userAgent(), kPageAgent);
    const QStringList runs = starts();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs[1].contains(u"--user-agent=" + kPageAgent));
}

TEST_F(Browser, AConfiguredUserAgentIsGivenAsItIs) {
    BrowserLaunch l = launch();
    l.userAgent = QStringLiteral("Mozilla/5.0 Configured");
    start(l);
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    EXPECT_EQ(browser->userAgent(), u"Mozilla/5.0 Configured");
    const QStringList runs = starts();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs[0].contains(u"--user-agent=Mozilla/5.0 Configured"));
    EXPECT_FALSE(QFile::exists(BrowserIdentity::cacheFile(l.userDataDir)));
}

TEST_F(Browser, APageIsOpenedWhenTheBrowserHasNone) {
    start(launch({QStringLiteral("--fake-no-page")}));
    ASSERT_TRUE(waitFor(u"ready"_qs)) << reason.toStdString();
    EXPECT_EQ(browser->pageSession()->sessionId(), u"S-PAGE2");
}

TEST_F(Browser, EachWayOfEndingByItselfIsACrash) {
    struct Case {
        const char* name;
        QString method;
        QJsonObject params;
        bool onPage;
    };
    const QList<Case> cases{
        {"page crashed", u"Test.crashPage"_qs, {}, true},
        {"page closed", u"Test.destroyPage"_qs, {{u"targetId"_qs, u"PAGE1"_qs}}, false},
        {"pipe closed", u"Test.hangUp"_qs, {}, false},
        {"process ended", u"Test.exit"_qs, {{u"code"_qs, 0}}, false},
    };
    for (const Case& c : cases) {
        seen.clear();
        start(launch());
        ASSERT_TRUE(waitFor(u"ready"_qs)) << c.name;
        const qint64 pid = browser->pid();
        if (c.onPage)
            browser->pageSession()->call(c.method, c.params);
        else
            browser->connection()->call(c.method, c.params);
        ASSERT_TRUE(waitFor(u"crashed"_qs)) << c.name;
        EXPECT_FALSE(reason.isEmpty()) << c.name;
        EXPECT_EQ(browser->state(), HeadlessBrowser::State::Ended) << c.name;
        EXPECT_EQ(browser->pageSession(), nullptr) << c.name;
        EXPECT_TRUE(waitUntil([&] { return ::kill(pid_t(pid), 0) != 0; }, 5000)) << c.name;
        waitUntil([] { return false; }, 100);
        EXPECT_EQ(seen, (QStringList{u"ready"_qs, u"crashed"_qs})) << c.name << ": one signal only";
    }
}

TEST_F(Browser, CloseAsksTheBrowserToClose) {
    start(launch());
    ASSERT_TRUE(waitFor(u"ready"_qs));
    browser->close();
    ASSERT_TRUE(waitFor(u"ended"_qs));
    EXPECT_EQ(seen, (QStringList{u"ready"_qs, u"ended"_qs}));
    QFile log(logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("\"method\":\"Browser.close\""));
}

TEST_F(Browser, ABrowserThatDoesNotCloseIsKilledAfterFiveSeconds) {
    start(launch({QStringLiteral("--fake-ignore-close")}));
    ASSERT_TRUE(waitFor(u"ready"_qs));
    browser->close();
    clock.advance(HeadlessBrowser::kCloseGraceMs - 1);
    waitUntil([] { return false; }, 300);
    EXPECT_FALSE(seen.contains(u"ended"_qs));
    EXPECT_EQ(::kill(pid_t(browser->pid()), 0), 0);
    clock.advance(1);
    ASSERT_TRUE(waitFor(u"ended"_qs));
    EXPECT_FALSE(seen.contains(u"crashed"_qs));
}

TEST_F(Browser, AStartThatDoesNotComeThroughFails) {
    BrowserLaunch missing = launch();
    missing.program = dir.filePath(QStringLiteral("no-browser-here"));
    missing.userAgent = QStringLiteral("x");
    start(missing);
    ASSERT_TRUE(waitFor(u"failed"_qs));
    EXPECT_TRUE(reason.contains(u"no-browser-here"));

    seen.clear();
    start(launch({QStringLiteral("--fake-exit-at-start=1")}));
    ASSERT_TRUE(waitFor(u"failed"_qs));

    seen.clear();
    BrowserLaunch silent = launch({QStringLiteral("--fake-no-version")});
    silent.userAgent = QStringLiteral("x");
    start(silent);
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(seen.isEmpty());
    clock.advance(HeadlessBrowser::kStartTimeoutMs);
    ASSERT_TRUE(waitFor(u"failed"_qs));
    EXPECT_EQ(seen, QStringList{u"failed"_qs});
}

} // namespace
