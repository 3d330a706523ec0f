/*
 * CopyDataChannel passes a byte block over a local socket to the handler of a CopyDataServer and
 * returns the handler's 32-bit result to the sender. The server only serves while this thread runs
 * its event loop. So each send runs on another thread, and the test thread pumps events until the
 * sender's future is ready.
 */
#include "common/platform/CopyDataChannel.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <future>

namespace {

// Sends from another thread while this one runs the receiver's event loop.
qint32 sendAndServe(const QString& name, const QByteArray& block, bool* delivered = nullptr) {
    // The lambda captures by reference. That holds only because the loop below never returns
    // before the future is ready.
    auto future = std::async(std::launch::async, [&] {
        qint32 result = -1;
        const bool ok = CopyDataChannel::send(name, block, result, 3000);
        if (delivered)
            *delivered = ok;
        return result;
    });
    // Polling every 5 ms and processing events in between lets the server accept, read and answer.
    // A plain get() would block the very loop the server needs.
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return future.get();
}

} // namespace

TEST(CopyDataChannel, HandsTheBlockToTheHandlerAndReturnsItsResult) {
    QList<QByteArray> seen;
    CopyDataServer server([&](const QByteArray& block) {
        seen << block;
        // Only the 3-byte block answers 999, so the two sends show that the handler's own return
        // value reaches the sender.
        return block.size() == 3 ? 999 : 0;
    });
    // The pid in the folder part keeps runs of this test on one machine from sharing a channel
    // name.
    const QString name = CopyDataChannel::nameFor(
        u"tester"_qs, u"/tmp/x/"_qs + QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(server.listen(name));
    EXPECT_EQ(sendAndServe(name, "abc"), 999);
    // An empty block still reaches the handler, as the recorded list below shows.
    EXPECT_EQ(sendAndServe(name, ""), 0);
    EXPECT_EQ(seen, (QList<QByteArray>{"abc", ""}));
}

TEST(CopyDataChannel, NamesDifferByUserAndFolderAndNoReceiverMeansNoDelivery) {
    EXPECT_NE(CopyDataChannel::nameFor(u"a"_qs, u"/x/"_qs), CopyDataChannel::nameFor(u"b"_qs, u"/x/"_qs));
    EXPECT_NE(CopyDataChannel::nameFor(u"a"_qs, u"/x/"_qs), CopyDataChannel::nameFor(u"a"_qs, u"/y/"_qs));
    qint32 result = 0;
    // Nobody listens on this name, so send must report no delivery within its 200 ms limit.
    EXPECT_FALSE(CopyDataChannel::send(u"qorva-nobody-listens"_qs, "x", result, 200));
}

TEST(CopyDataChannel, AnOversizedLengthIsAnsweredZeroUnread) {
    int calls = 0;
    CopyDataServer server([&](const QByteArray&) {
        ++calls;
        return 999;
    });
    const QString name =
        CopyDataChannel::nameFor(u"big"_qs, QString::number(QCoreApplication::applicationPid()));
    ASSERT_TRUE(server.listen(name));
    auto future = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(2000))
            return -1;
        // Only a 4-byte little-endian length, one past kMaxBlock, is sent, with no body. The
        // server must answer 0 at once, without waiting for the body or calling the handler.
        QByteArray head(4, 0);
        qToLittleEndian<qint32>(CopyDataChannel::kMaxBlock + 1, head.data());
        socket.write(head);
        socket.waitForBytesWritten(2000);
        if (!socket.waitForReadyRead(2000))
            return -2;
        // The answer is read as a 4-byte little-endian value. The values -1 and -2 mark a failed
        // connect and a missing answer.
        return qFromLittleEndian<qint32>(socket.read(4).constData());
    });
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(future.get(), 0);
    EXPECT_EQ(calls, 0);
}
