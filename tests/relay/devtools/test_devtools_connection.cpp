// The protocol client over a real pipe to the scripted stand-in browser: answers matched to their
// calls, messages cut at their NUL however the bytes arrive, a 40 MB answer, garbage skipped, and
// calls that end by time-out or by the pipe closing.
#include "ManualClock.h"
#include "WhatsAppStandIn.h"

#include "relay/devtools/BrowserProcess.h"
#include "relay/devtools/DevToolsConnection.h"
#include "relay/devtools/DevToolsFrames.h"
#include "relay/devtools/DevToolsPipe.h"
#include "relay/devtools/DevToolsSession.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(DevToolsFrames, CutsMessagesAtTheirNulWhateverThePieces) {
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        QList<QByteArray> messages;
        qsizetype left;
    };
    const QList<Case> cases{
        {"one whole", {QByteArray("{}\0", 3)}, {"{}"}, 0},
        {"split in three", {"{\"a\"", ":1", QByteArray("}\0", 2)}, {"{\"a\":1}"}, 0},
        {"two and a half", {QByteArray("a\0b\0c", 5)}, {"a", "b"}, 1},
        {"nul alone completes", {"abc", QByteArray("\0", 1)}, {"abc"}, 0},
        {"empty message", {QByteArray("\0x\0", 3)}, {"", "x"}, 0},
    };
    for (const Case& c : cases) {
        DevToolsFrames frames;
        QList<QByteArray> got;
        for (const QByteArray& piece : c.pieces)
            got += frames.append(piece);
        EXPECT_EQ(got, c.messages) << c.name;
        EXPECT_EQ(frames.buffered(), c.left) << c.name;
    }
}

TEST(DevToolsFrames, AMessageBeyondTheLimitBreaksTheStream) {
    DevToolsFrames frames(10);
    EXPECT_TRUE(frames.append("0123456789").isEmpty());
    EXPECT_FALSE(frames.overflowed());
    frames.append("x");
    EXPECT_TRUE(frames.overflowed());
    EXPECT_TRUE(frames.append(QByteArray("\0{}\0", 4)).isEmpty());
}

TEST(DevToolsPipe, ABrowserThatLeavesMoreThanSixtyFourMegabytesUnreadIsDead) {
    int toBrowser[2];
    int fromBrowser[2];
    ASSERT_EQ(::pipe2(toBrowser, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromBrowser, O_CLOEXEC), 0);
    // The browser's ends stay open and are never read from.
    DevToolsPipe pipe(toBrowser[1], fromBrowser[0]);
    QSignalSpy closed(&pipe, &DevToolsPipe::closed);
    const QByteArray command(16 * 1024 * 1024 - 1, 'x');
    for (int i = 0; i < 4; ++i)
        pipe.send(command);
    waitUntil([] { return false; }, 200);
    EXPECT_TRUE(pipe.isOpen()) << "64 MB may wait";
    EXPECT_EQ(closed.count(), 0);

    pipe.send(command);
    EXPECT_TRUE(pipe.isOpen()) << "closed from inside send()";
    EXPECT_TRUE(waitUntil([&] { return closed.count() == 1; }, 5000));
    EXPECT_FALSE(pipe.isOpen());
    ::close(toBrowser[0]);
    ::close(fromBrowser[1]);
}

class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(process.start(QStringLiteral(FAKE_BROWSER), {})) << process.errorString().toStdString();
        connection = std::make_unique<DevToolsConnection>(clock, process.takePipe());
    }

    // Calls and runs the event loop until the answer; the clock stands still meanwhile.
    DevToolsReply callAndWait(const QString& method, const QJsonObject& params = {},
                              const QString& session = {}) {
        std::optional<DevToolsReply> reply;
        connection->call(method, params, session, [&](const DevToolsReply& r) { reply = r; });
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }, 30000)) << method.toStdString();
        return reply.value_or(
            DevToolsReply{DevToolsReply::Status::Closed, {}, 0, QStringLiteral("no answer")});
    }

    ManualClock clock;
    BrowserProcess process;
    std::unique_ptr<DevToolsConnection> connection;
};

TEST_F(Connection, EachAnswerReachesItsOwnCall) {
    QList<int> order;
    QList<QJsonObject> results;
    for (int i = 0; i < 3; ++i) {
        connection->call(QStringLiteral("Test.echo"), {{QStringLiteral("n"), i}}, {},
                         [&, i](const DevToolsReply& r) {
                             order << i;
                             results << r.result;
                         });
    }
    ASSERT_TRUE(waitUntil([&] { return order.size() == 3; }, 10000));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[i].value(u"n").toInt(), order[i]);

    const DevToolsReply unknown = callAndWait(QStringLiteral("No.suchMethod"));
    EXPECT_EQ(unknown.status, DevToolsReply::Status::ProtocolError);
    EXPECT_EQ(unknown.errorCode, -32601);
    EXPECT_TRUE(unknown.errorMessage.contains(u"No.suchMethod"));
}

TEST_F(Connection, AMessageSplitAcrossManyReads) {
    const QString text(300, u'é');
    const DevToolsReply reply = callAndWait(QStringLiteral("Test.split"),
                                            {{QStringLiteral("piece"), 7}, {QStringLiteral("text"), text}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply.result.value(u"text").toString(), text);
}

TEST_F(Connection, SeveralMessagesInOneReadGoToTheirSession) {
    DevToolsSession mine(*connection, QStringLiteral("S1"));
    DevToolsSession other(*connection, QStringLiteral("S2"));
    QList<int> ticks;
    int othersTicks = 0;
    mine.on(QStringLiteral("Test.tick"), [&](const QJsonObject& p) { ticks << p.value(u"n").toInt(); });
    other.on(QStringLiteral("Test.tick"), [&](const QJsonObject&) { ++othersTicks; });
    QSignalSpy events(connection.get(), &DevToolsConnection::eventReceived);

    std::optional<DevToolsReply> reply;
    int ticksAtAnswer = -1;
    mine.call(QStringLiteral("Test.many"), {{QStringLiteral("count"), 5}}, [&](const DevToolsReply& r) {
        reply = r;
        ticksAtAnswer = int(ticks.size());
    });
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }, 10000));
    EXPECT_EQ(ticks, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(ticksAtAnswer, 5); // in the order they were written
    EXPECT_EQ(othersTicks, 0);
    EXPECT_EQ(events.count(), 5);
    EXPECT_EQ(events.first().at(0).toString(), u"S1");
}

TEST_F(Connection, AFortyMegabyteAnswer) {
    const int size = 40 * 1024 * 1024;
    const DevToolsReply reply = callAndWait(QStringLiteral("Test.big"), {{QStringLiteral("size"), size}});
    ASSERT_TRUE(reply.ok()) << reply.errorMessage.toStdString();
    EXPECT_EQ(reply.result.value(u"text").toString().size(), size);
    EXPECT_TRUE(callAndWait(QStringLiteral("Test.echo")).ok());
}

TEST_F(Connection, ALargeCallGoesOutWholeAndTheNextAfterIt) {
    // What a 20 MB file sent to the page amounts to; the pipe takes 64 KiB at a time.
    const QString text(20 * 1024 * 1024, u'a');
    std::optional<DevToolsReply> big;
    std::optional<DevToolsReply> small;
    connection->call(QStringLiteral("Test.measure"), {{QStringLiteral("text"), text}}, {},
                     [&](const DevToolsReply& r) { big = r; });
    connection->call(QStringLiteral("Test.measure"), {{QStringLiteral("text"), QStringLiteral("after")}}, {},
                     [&](const DevToolsReply& r) { small = r; });
    ASSERT_TRUE(waitUntil([&] { return big.has_value() && small.has_value(); }, 60000));
    EXPECT_EQ(big->result.value(u"length").toInt(), text.size());
    EXPECT_EQ(small->result.value(u"length").toInt(), 5);
}

TEST_F(Connection, GarbageIsSkippedAndTheConnectionGoesOn) {
    const DevToolsReply reply = callAndWait(QStringLiteral("Test.garbage"));
    ASSERT_TRUE(reply.ok());
    EXPECT_TRUE(reply.result.value(u"after").toBool());
    EXPECT_TRUE(connection->isOpen());
    EXPECT_TRUE(callAndWait(QStringLiteral("Test.echo")).ok());
}

TEST_F(Connection, AnUnansweredCallTimesOutOnTheClock) {
    std::optional<DevToolsReply> reply;
    connection->call(
        QStringLiteral("Test.silent"), {}, {}, [&](const DevToolsReply& r) { reply = r; }, 5000);
    // Real time passes and the browser has taken the call: nothing until the clock moves.
    EXPECT_TRUE(callAndWait(QStringLiteral("Test.echo")).ok());
    clock.advance(4999);
    EXPECT_FALSE(reply.has_value());
    clock.advance(1);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, DevToolsReply::Status::TimedOut);
    EXPECT_EQ(connection->outstandingCalls(), 0);
    clock.advance(60000); // once only
    EXPECT_TRUE(callAndWait(QStringLiteral("Test.echo")).ok());
}

TEST_F(Connection, ThePipeClosingEndsEveryOutstandingCall) {
    QSignalSpy closed(connection.get(), &DevToolsConnection::closed);
    QList<DevToolsReply::Status> statuses;
    connection->call(QStringLiteral("Test.silent"), {}, {},
                     [&](const DevToolsReply& r) { statuses << r.status; });
    connection->call(QStringLiteral("Test.hangUp"), {}, {},
                     [&](const DevToolsReply& r) { statuses << r.status; });
    ASSERT_TRUE(waitUntil([&] { return closed.count() > 0; }, 10000));
    EXPECT_EQ(statuses,
              (QList<DevToolsReply::Status>{DevToolsReply::Status::Closed, DevToolsReply::Status::Closed}));
    EXPECT_FALSE(connection->isOpen());

    // A call after the end is answered too, but never from inside call().
    bool answered = false;
    connection->call(QStringLiteral("Test.echo"), {}, {}, [&](const DevToolsReply& r) {
        answered = true;
        EXPECT_EQ(r.status, DevToolsReply::Status::Closed);
    });
    EXPECT_FALSE(answered);
    EXPECT_TRUE(waitUntil([&] { return answered; }, 5000));
    clock.advance(60000);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(Connection, AHandlerTiedToAnObjectEndsWithIt) {
    auto context = std::make_unique<QObject>();
    int seen = 0;
    connection->subscribe(
        QStringLiteral("S1"), QStringLiteral("Test.tick"), [&](const QJsonObject&) { ++seen; },
        context.get());
    EXPECT_TRUE(
        callAndWait(QStringLiteral("Test.many"), {{QStringLiteral("count"), 2}}, QStringLiteral("S1")).ok());
    EXPECT_EQ(seen, 2);
    context.reset();
    EXPECT_TRUE(
        callAndWait(QStringLiteral("Test.many"), {{QStringLiteral("count"), 2}}, QStringLiteral("S1")).ok());
    EXPECT_EQ(seen, 2);
}

} // namespace
