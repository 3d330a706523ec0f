// The page's answers to calls, on a real page: a call that ran, one that gave false, one that
// raised, promises that resolve, give false or fail, and calls still waiting when the page loads a
// new document.
#include "WhatsAppStandIn.h"

#include "relay/browser/ConsolePage.h"
#include "relay/browser/PageCallAnswers.h"

#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <optional>

namespace {

const char* kPage = R"(<html><body><script>
window.ok = function () { return true; };
window.no = function () { return false; };
window.boom = function () { throw new Error("x"); };
window.later = function (v) { return new Promise(function (res) { setTimeout(function () { res(v); }, 50); }); };
window.fails = function () { return Promise.reject(new Error("y")); };
window.never = function () { return new Promise(function () {}); };
document.title = "ready";
</script></body></html>)";

class PageCallAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        page.setOnConsoleMessage([this](const QString& line) {
            if (!answers.takeConsoleLine(line))
                otherLines << line;
        });
        loadPage();
    }
    void loadPage() {
        bool loaded = false;
        auto c = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { loaded = ok; });
        page.setHtml(QString::fromUtf8(kPage), QUrl(u"http://127.0.0.1/"_qs));
        ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
        QObject::disconnect(c);
    }
    std::optional<TPageAnswer> call(const QString& script) {
        std::optional<TPageAnswer> result;
        answers.run(page, script, [&result](TPageAnswer a) { result = a; });
        waitUntil([&] { return result.has_value(); }, 10000);
        return result;
    }

    QWebEngineProfile profile;
    ConsolePage page{&profile};
    PageCallAnswers answers;
    QStringList otherLines;
};

} // namespace

TEST_F(PageCallAnswersTest, EachCallIsAnsweredOnceWithWhatThePageDid) {
    const struct {
        const char* script;
        TPageAnswer answer;
    } cases[] = {
        {"window.ok()", TPageAnswer::Ran},
        {"window.ok();", TPageAnswer::Ran}, // a final semicolon of the command text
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
    // The answer lines never reach the protocol.
    EXPECT_TRUE(otherLines.isEmpty()) << otherLines.join(u'|').toStdString();
}

TEST_F(PageCallAnswersTest, CallsStillWaitingWhenThePageGoesAwayDidNotRun) {
    std::optional<TPageAnswer> result;
    answers.run(page, u"window.never()"_qs, [&result](TPageAnswer a) { result = a; });
    // The page's reply ("pending") comes and goes; the promise never settles.
    waitUntil([] { return false; }, 500);
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(answers.waiting(), 1);
    answers.pageGone();
    EXPECT_EQ(result, TPageAnswer::NotRun);
    EXPECT_EQ(answers.waiting(), 0);
}
