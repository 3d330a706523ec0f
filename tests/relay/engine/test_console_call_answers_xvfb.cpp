// The page's answers to calls, on a real browser: a call that ran, one that gave false, one that
// raised, promises that resolve, give false or fail, and calls still waiting when the page loads a
// new document or goes away. Large texts handed to the page as files, for the calls that take them.
// The page's heap collected once it has grown.
#include "WhatsAppStandIn.h"

#include "common/platform/Clock.h"
#include "relay/browser/PageCalls.h"
#include "relay/browser/PageHeapKeeper.h"
#include "relay/browser/PageTextFiles.h"
#include "relay/devtools/BrowserLaunch.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/devtools/HeadlessBrowser.h"
#include "relay/engine/PageText.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

const char* kPage = R"(<html><body><script>
window.ok = function () { return true; };
window.no = function () { return false; };
window.boom = function () { throw new Error("x"); };
window.later = function (v) { return new Promise(function (res) { setTimeout(function () { res(v); }, 50); }); };
window.fails = function () { return Promise.reject(new Error("y")); };
window.never = function () { return new Promise(function () {}); };
window.node = function () { return document.body; };
window.checksum = function (d) {
    var h = 0;
    for (var i = 0; i < d.length; ++i) h = (Math.imul(h, 31) + d.charCodeAt(i)) | 0;
    return d.length + ":" + (h >>> 0);
};
</script></body></html>)";

class PageCallsTest : public ::testing::Test {
protected:
    void SetUp() override {
        BrowserLaunch launch;
        launch.userDataDir = profile.filePath(u"User Data"_qs);
        launch.cacheDir = profile.filePath(u"cache"_qs);
        launch.noSandbox = ::geteuid() == 0;
        browser = std::make_unique<HeadlessBrowser>(clock, launch);
        browser->start();
        ASSERT_TRUE(waitUntil([this] { return browser->pageSession() != nullptr; }, 30000));
        loadPage();
    }
    void loadPage() {
        page()->call(u"Page.navigate"_qs,
                     QJsonObject{{u"url"_qs, QString(u"data:text/html;base64,"_qs +
                                                     QString::fromLatin1(QByteArray(kPage).toBase64()))}});
        // The call answers Refused (false) until the page's functions are there.
        ASSERT_TRUE(waitUntil(
            [this] { return call(u"typeof window.never === 'function'"_qs, 500) == TPageAnswer::Ran; },
            20000));
    }
    DevToolsSession* page() const { return browser->pageSession(); }
    std::optional<TPageAnswer> call(const QString& script, int ms = 10000) {
        // An answer may come after this has stopped waiting for it.
        const auto result = std::make_shared<std::optional<TPageAnswer>>();
        answers.run(*page(), script, [result](TPageAnswer a) { *result = a; });
        waitUntil([&] { return result->has_value(); }, ms);
        return *result;
    }

    SystemClock clock;
    QTemporaryDir profile;
    QTemporaryDir work; // the relay's folder for temporary work
    std::unique_ptr<HeadlessBrowser> browser;
    PageCalls answers;
};

} // namespace

TEST_F(PageCallsTest, EachCallIsAnsweredOnceWithWhatThePageDid) {
    const struct {
        const char* script;
        TPageAnswer answer;
    } cases[] = {
        {"window.ok()", TPageAnswer::Ran},
        {"window.ok();", TPageAnswer::Ran},  // a final semicolon of the command text
        {"window.node()", TPageAnswer::Ran}, // a value that cannot be copied out
        {"window.no()", TPageAnswer::Refused},
        {"window.boom()", TPageAnswer::NotRun},
        {"window.WAPI.sendMessageToID(\"1@c.us\",\"oi\")", TPageAnswer::NotRun}, // no script in the page
        {"window.later(true)", TPageAnswer::Ran},
        {"window.later(false)", TPageAnswer::Refused},
        {"window.fails()", TPageAnswer::NotRun},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(call(QString::fromUtf8(c.script)), c.answer);
    }
    EXPECT_EQ(answers.waiting(), 0);
}

TEST_F(PageCallsTest, CallsStillWaitingWhenThePageGoesAwayDidNotRun) {
    // A new document: the browser answers the waiting call itself.
    std::optional<TPageAnswer> reloaded;
    answers.run(*page(), u"window.never()"_qs, [&reloaded](TPageAnswer a) { reloaded = a; });
    EXPECT_FALSE(waitUntil([&] { return reloaded.has_value(); }, 300));
    page()->call(u"Page.reload"_qs);
    EXPECT_TRUE(waitUntil([&] { return reloaded.has_value(); }, 10000));
    EXPECT_EQ(reloaded, TPageAnswer::NotRun);

    // The page's end (a crash, the browser gone): the console answers what is still waiting.
    std::optional<TPageAnswer> crashed;
    int answered = 0;
    answers.run(*page(), u"window.never()"_qs, [&](TPageAnswer a) {
        crashed = a;
        ++answered;
    });
    EXPECT_EQ(answers.waiting(), 1);
    answers.pageGone();
    EXPECT_EQ(crashed, TPageAnswer::NotRun);
    EXPECT_EQ(answers.waiting(), 0);
    browser->kill();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(answered, 1) << "a late answer counted twice";
}

namespace {

// What window.checksum gives for `text`.
QString checksum(const QString& text) {
    quint32 h = 0;
    for (const QChar c : text)
        h = h * 31 + c.unicode();
    return QStringLiteral("%1:%2").arg(text.size()).arg(h);
}

// The files below `folder`, in any of its folders.
int filesIn(const QString& folder) {
    int count = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++count;
    return count;
}

// A call that takes the text under `key` and runs only when it is `expected`.
QString takeExpecting(const QString& key, const QString& expected) {
    return PageText::takenBy(key, u"window.checksum(d) === \""_qs + checksum(expected) + u"\""_qs);
}

} // namespace

TEST_F(PageCallsTest, LargeTextsReachThePageThroughFilesIntactAndApart) {
    // Several megabytes with line breaks (left out on the way), quotes and text beyond ASCII.
    QString first;
    for (int i = 0; first.size() < 3'000'000; ++i)
        first += i % 997 == 0 ? u"\r\n\"ação\\ 😀"_qs : u"QUJDRA=="_qs;
    const QString second = QString(first).replace(u'Q', u'Z').left(1'500'000);
    const QString joined = QString(first).remove(u'\r').remove(u'\n');

    PageTextFiles files(work.path());
    ASSERT_TRUE(files.pass(*page(), u"um"_qs, first));
    ASSERT_TRUE(files.pass(*page(), u"dois"_qs, second));
    // Taken in the other order; a text is taken once.
    EXPECT_EQ(call(takeExpecting(u"dois"_qs, QString(second).remove(u'\r').remove(u'\n'))), TPageAnswer::Ran);
    EXPECT_EQ(call(takeExpecting(u"um"_qs, joined)), TPageAnswer::Ran);
    EXPECT_EQ(call(takeExpecting(u"um"_qs, joined)), TPageAnswer::NotRun);
    EXPECT_TRUE(waitUntil([&] { return files.waiting() == 0; }, 10000)) << "files left behind";

    // The same path in pieces, for hosts that cannot hand the page a file.
    for (const QString& script : PageText::inPieces(u"tres"_qs, first))
        page()->call(u"Runtime.evaluate"_qs, QJsonObject{{u"expression"_qs, script}});
    EXPECT_EQ(call(takeExpecting(u"tres"_qs, joined)), TPageAnswer::Ran);
}

TEST_F(PageCallsTest, ATextWhosePageWentAwayIsNeverTakenAndItsFileGoes) {
    PageTextFiles files(work.path());
    ASSERT_TRUE(files.pass(*page(), u"antes"_qs, QString(2'000'000, u'A')));
    EXPECT_EQ(filesIn(work.path()), 1) << "the text is not kept in the relay's own folder";
    loadPage();
    EXPECT_EQ(call(takeExpecting(u"antes"_qs, QString(2'000'000, u'A'))), TPageAnswer::NotRun);
    EXPECT_TRUE(waitUntil([&] { return files.waiting() == 0; }, 10000));
    EXPECT_EQ(filesIn(work.path()), 0);

    // Without a folder of its own nothing is written anywhere: the caller sends the text in pieces.
    PageTextFiles nowhere{QString()};
    EXPECT_FALSE(nowhere.pass(*page(), u"depois"_qs, u"QUJD"_qs));
}

TEST_F(PageCallsTest, TheHeapIsCollectedOnceItHasGrownBeyondTheSlackSinceTheLastCollection) {
    PageHeapKeeper keeper(clock, [this] { return page(); });
    // Collections done by one check.
    const auto check = [&keeper] {
        const int before = keeper.collections();
        keeper.check();
        EXPECT_TRUE(waitUntil([&keeper] { return !keeper.checking(); }, 10000));
        return keeper.collections() - before;
    };
    EXPECT_EQ(check(), 0) << "a page of a few megabytes";

    // 64 MB that the page keeps: collected once, and the heap's size after it is the new mark.
    ASSERT_EQ(
        call(
            u"(function(){window.kept=[];for(var i=0;i<64;++i)window.kept.push(new Array(131072).fill(0.5));})()"_qs),
        TPageAnswer::Ran);
    EXPECT_EQ(check(), 1);
    EXPECT_GT(keeper.baseline(), 60 * 1024 * 1024);
    EXPECT_EQ(check(), 0) << "nothing has grown since";

    PageHeapKeeper without(clock, [] { return nullptr; });
    without.check();
    EXPECT_FALSE(without.checking());
}
