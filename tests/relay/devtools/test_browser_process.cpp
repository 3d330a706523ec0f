// The browser's process: only its pipe is inherited, it leads a group of its own that ends as a
// whole, and it dies with the program that started it, even when that program is killed.
#include "ManualClock.h"
#include "WhatsAppStandIn.h"

#include "relay/devtools/BrowserProcess.h"
#include "relay/devtools/DevToolsConnection.h"
#include "relay/devtools/DevToolsPipe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Gone, or a zombie that nobody has reaped yet.
bool processGone(qint64 pid) {
    // Signal 0 only tests whether the pid can be signalled. Failure is taken as the process being
    // gone.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name in stat is inside parentheses and may contain ')' itself, so the last one is used.
    // The state is two bytes later: "12 (a) b) Z 1" gives Z.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

class Process : public ::testing::Test {
protected:
    // finished stores the exit code and whether a signal ended the browser. takePipe hands the
    // pipe to the connection, which talks over it.
    void start() {
        ASSERT_TRUE(process.start(QStringLiteral(FAKE_BROWSER), {})) << process.errorString().toStdString();
        QObject::connect(&process, &BrowserProcess::finished,
                         [this](int code, bool bySignal) { exit = std::make_pair(code, bySignal); });
        connection = std::make_unique<DevToolsConnection>(clock, process.takePipe());
    }
    // Returns an empty object when no reply comes within 10000, and the failed EXPECT records
    // which method it was.
    QJsonObject callAndWait(const QString& method, const QJsonObject& params = {}) {
        std::optional<DevToolsReply> reply;
        connection->call(method, params, {}, [&](const DevToolsReply& r) { reply = r; });
        EXPECT_TRUE(waitUntil([&] { return reply.has_value(); }, 10000)) << method.toStdString();
        return reply ? reply->result : QJsonObject();
    }

    ManualClock clock;
    BrowserProcess process;
    std::unique_ptr<DevToolsConnection> connection;
    std::optional<std::pair<int, bool>> exit;
};

TEST_F(Process, TheBrowserGetsItsPipeAndNothingElseOfOurs) {
    // A descriptor of ours without close-on-exec, as a library might leave one.
    const int stray = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);
    const int high = ::fcntl(stray, F_DUPFD, 40);
    start();
    const QJsonObject seen = callAndWait(QStringLiteral("Test.fds"));
    ::close(stray);
    ::close(high);
    QList<int> fds;
    for (const QJsonValue& v : seen.value(u"fds").toArray())
        fds << v.toInt();
    // 0 to 2 are the standard streams, and 3 and 4 are the browser's pipe.
    for (int fd : {0, 1, 2, 3, 4})
        EXPECT_TRUE(fds.contains(fd)) << fd;
    EXPECT_FALSE(fds.contains(high));
    EXPECT_LE(fds.size(), 6) << "0 to 4 and its own listing of the folder";
    // The group id equals the browser's pid, so the browser leads its own group.
    EXPECT_EQ(seen.value(u"pgid").toInteger(), process.pid()); // a group of its own
}

TEST_F(Process, KillEndsTheWholeGroup) {
    start();
    const qint64 helper = callAndWait(QStringLiteral("Test.helper")).value(u"pid").toInteger();
    ASSERT_GT(helper, 0);
    EXPECT_FALSE(processGone(helper));
    // The helper shares the browser's group, so it must go too. The end is reported as ended by
    // SIGKILL.
    process.kill();
    ASSERT_TRUE(waitUntil([&] { return exit.has_value(); }, 10000));
    EXPECT_EQ(*exit, std::make_pair(int(SIGKILL), true));
    EXPECT_FALSE(process.isRunning());
    EXPECT_TRUE(waitUntil([&] { return processGone(helper); }, 5000));
}

TEST_F(Process, AnExitCodeIsReportedAndLeftoverHelpersGo) {
    start();
    const qint64 helper = callAndWait(QStringLiteral("Test.helper")).value(u"pid").toInteger();
    ASSERT_GT(helper, 0);
    // No callback is given: the browser exits with code 7 and never answers.
    connection->call(QStringLiteral("Test.exit"), {{QStringLiteral("code"), 7}});
    ASSERT_TRUE(waitUntil([&] { return exit.has_value(); }, 10000));
    EXPECT_EQ(*exit, std::make_pair(7, false));
    EXPECT_TRUE(waitUntil([&] { return processGone(helper); }, 5000));
}

// The tracer holds the browser's end for 20 seconds. With a reap limit of 500, destroying the
// objects must take at least 400 but stay below 5000.
TEST(ProcessEnd, ABrowserThatCannotBeReapedHoldsItsEndNoLongerThanTheLimit) {
    ManualClock clock;
    auto process = std::make_unique<BrowserProcess>();
    process->setReapLimit(500);
    ASSERT_TRUE(process->start(QStringLiteral(FAKE_BROWSER), {}));
    auto connection = std::make_unique<DevToolsConnection>(clock, process->takePipe());
    std::optional<DevToolsReply> held;
    connection->call(QStringLiteral("Test.holdExit"), {{QStringLiteral("seconds"), 20}}, {},
                     [&](const DevToolsReply& r) { held = r; });
    ASSERT_TRUE(waitUntil([&] { return held.has_value(); }, 10000));
    const qint64 tracer = held->result.value(u"pid").toInteger();
    ASSERT_GT(tracer, 0);

    QElapsedTimer ending;
    ending.start();
    // The connection is destroyed first and then the process, and the time taken by both is
    // measured.
    connection.reset();
    process.reset();
    const qint64 took = ending.elapsed();
    ::kill(pid_t(tracer), SIGKILL);
    EXPECT_LT(took, 5000) << "the end waited for the browser to be let go";
    EXPECT_GE(took, 400) << "the end did not wait for the browser at all";
}

// Nothing is called before reset: the destructor alone must end and reap the browser within 2000.
TEST(ProcessEnd, AKilledBrowserIsReapedAtOnce) {
    auto process = std::make_unique<BrowserProcess>();
    ASSERT_TRUE(process->start(QStringLiteral(FAKE_BROWSER), {}));
    const qint64 pid = process->pid();
    QElapsedTimer ending;
    ending.start();
    process.reset();
    EXPECT_LT(ending.elapsed(), 2000);
    EXPECT_NE(::kill(pid_t(pid), 0), 0) << "left as a zombie";
}

TEST(ProcessParent, TheBrowserDiesWhenItsParentIsKilled) {
    QProcess parent;
    parent.start(QStringLiteral(BROWSER_PARENT), {QStringLiteral(FAKE_BROWSER)});
    ASSERT_TRUE(parent.waitForStarted(10000));
    qint64 child = 0;
    // The parent prints "CHILD <pid>" once its browser has started, so lines are read until that
    // one comes.
    while (child == 0 && parent.waitForReadyRead(10000)) {
        const QByteArray line = parent.readLine().trimmed();
        if (line.startsWith("CHILD "))
            child = line.mid(6).toLongLong();
    }
    ASSERT_GT(child, 0);
    EXPECT_FALSE(processGone(child));
    ::kill(pid_t(parent.processId()), SIGKILL);
    parent.waitForFinished(10000);
    // A parent killed with SIGKILL runs no destructor, yet the browser must still go.
    EXPECT_TRUE(waitUntil([&] { return processGone(child); }, 10000));
}

// A missing file, a file without the execute bit, and an executable text file with no interpreter
// line must each make start fail at once. Each must leave an error, no process and no pipe.
TEST(ProcessStart, AProgramThatCannotRunIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath(QStringLiteral("plain"));
    const QString notAProgram = dir.filePath(QStringLiteral("text"));
    for (const QString& path : {notExecutable, notAProgram}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no program here\n");
    }
    QFile::setPermissions(notAProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    for (const QString& path : {dir.filePath(QStringLiteral("missing")), notExecutable, notAProgram}) {
        BrowserProcess process;
        EXPECT_FALSE(process.start(path, {})) << path.toStdString();
        EXPECT_FALSE(process.errorString().isEmpty());
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(process.takePipe(), nullptr);
    }
}

} // namespace
