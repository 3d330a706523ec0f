/*
 * The process helpers are tested on copies of a helper program, copied under the names of the
 * system's programs into a temporary installation folder. The checks cover the table of matching
 * programs with their owners and paths, counting and ending processes by bare name, and finding a
 * process with or without a pid hint. They also cover an unreaped dead child and the command line
 * ExecuteProgram builds. Where a check counts or ends processes machine-wide, names carry this
 * run's pid.
 */
#include "common/platform/SystemNames.h"
#include "common/process/ProcessTable.h"

#include "TempInstall.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Names of this run alone, for the checks that count or end processes by name machine-wide: other
// test programs may run copies of the system's programs at the same time.
QString uniqueName(QStringView stem) {
    // For example, stem Kestrun and pid 4242 give "Kestrun4242.exe".
    return stem + QString::number(QCoreApplication::applicationPid()) + u".exe";
}

// Polls a change that another process makes.
template <typename Done> bool waitUntil(Done done) {
    // Processes events while polling and gives up after 5000 ms.
    return QTest::qWaitFor(done, 5000);
}

QList<ProcessRow> rowsOf(const ProcessTable& table, qint64 pid) {
    QList<ProcessRow> rows;
    std::copy_if(table.begin(), table.end(), std::back_inserter(rows),
                 [pid](const ProcessRow& row) { return row.pid == pid; });
    return rows;
}

// Empty bytes when the process or its file is gone.
QByteArray procFile(qint64 pid, const char* leaf) {
    QFile file(QStringLiteral("/proc/%1/").arg(pid) + QLatin1StringView(leaf));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state letter follows the ")" that closes the command name. The search runs from the back
// because the name itself may hold ")".
char stateOf(qint64 pid) {
    const QByteArray stat = procFile(pid, "stat");
    const qsizetype end = stat.lastIndexOf(')');
    return end >= 0 && end + 2 < stat.size() ? stat.at(end + 2) : '?';
}

class ProcessTableTest : public ::testing::Test {
protected:
    // Every child is killed and reaped, so no copy outlives its test.
    void TearDown() override {
        for (const auto& child : m_children) {
            child->kill();
            child->waitForFinished();
        }
    }

    // The helper copied into the installation folder under `name`; its canonical path, which is
    // what the kernel reports as the image.
    QString install(const QString& name) {
        const QString path = m_install.path(name);
        if (!QFile::exists(path)) {
            // The helper is copied once per name, so later calls give the path of the same running
            // image.
            EXPECT_TRUE(QFile::copy(QString::fromUtf8(QORVA_PROCESS_HELPER), path));
        }
        // The canonical form keeps links in the temporary path from making it differ from the path
        // the kernel reports.
        return QFileInfo(path).canonicalFilePath();
    }

    QProcess& start(const QString& name) {
        auto child = std::make_unique<QProcess>();
        child->setProgram(install(name));
        child->start();
        // This is an expectation, not an assertion, so a child that failed to start is still kept
        // for TearDown.
        EXPECT_TRUE(child->waitForStarted()) << qPrintable(child->errorString());
        m_children.push_back(std::move(child));
        return *m_children.back();
    }

    TempInstall m_install;
    std::vector<std::unique_ptr<QProcess>> m_children;
};

} // namespace

TEST(SystemNames, TheComputerNameIsTheHostNameUpToItsFirstDot) {
    EXPECT_EQ(SystemNames::computerNameOf(u"pc01.loja.example.com.br"_qs), u"pc01");
    EXPECT_EQ(SystemNames::computerNameOf(u"PC01"_qs), u"PC01");
    EXPECT_EQ(SystemNames::computerNameOf(QString()), u"");
    // The buffer is zero-filled and one byte is held back, so the name always ends in a null.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(GetComputerNameFunc(), SystemNames::computerNameOf(QString::fromLocal8Bit(host)));
    EXPECT_FALSE(GetComputerNameFunc().contains(u'.'));
}

TEST(ProcessFilter, NamesTheProgramThatPassesLastInTableOrder) {
    struct Case {
        QString caminho;
        ProcessFilter filter;
        QString expected;
    };
    // Matching is case-sensitive on names in the path. Notifier accepts Notificacao.exe,
    // Parlomat.exe and Kestrun.exe, NotifierOnly accepts just Notificacao.exe, and
    // ParlomatQORVA.exe matches neither.
    const Case cases[] = {
        {u"/q/Notificacao.exe"_qs, ProcessFilter::Notifier, u"Notificacao.exe"_qs},
        {u"/q/Notificacao.exe"_qs, ProcessFilter::NotifierOnly, u"Notificacao.exe"_qs},
        {u"Notificacao.exe"_qs, ProcessFilter::NotifierOnly, u"Notificacao.exe"_qs},
        {u"/q/Kestrun.exe"_qs, ProcessFilter::NotifierOnly, {}},
        {u"/q/Parlomat.exe"_qs, ProcessFilter::NotifierOnly, {}},
        {u"/q/Parlomat.exe"_qs, ProcessFilter::Notifier, u"Parlomat.exe"_qs},
        // The order of the names decides, not where they stand in the path.
        {u"/Kestrun.exe/Notificacao.exe"_qs, ProcessFilter::Notifier, u"Kestrun.exe"_qs},
        {u"/Kestrun.exe/Notificacao.exe"_qs, ProcessFilter::NotifierOnly, u"Notificacao.exe"_qs},
        {u"/q/notificacao.exe"_qs, ProcessFilter::Notifier, {}},
        {u"/q/ParlomatQORVA.exe"_qs, ProcessFilter::Notifier, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchProcessFilter(c.caminho, c.filter), c.expected) << qPrintable(c.caminho);
}

TEST_F(ProcessTableTest, RecordsTheSystemsProgramsWithTheirOwners) {
    struct Program {
        qint64 pid;
        QString exe;
        QString caminho;
    };
    std::vector<Program> recorded;
    for (const QString& exe : {u"Notificacao.exe"_qs, u"Parlomat.exe"_qs, u"Kestrun.exe"_qs})
        recorded.push_back({start(exe).processId(), exe, install(exe)});
    // A copy named like ParlomatQORVA.exe, which the Notifier table must leave out.
    const qint64 relayCopy = start(u"ParlomatQORVA.exe"_qs).processId();

    ProcessTable table;
    ProcessosVeltranaRodando(table, ProcessFilter::Notifier);
    // Rows come sorted by pid.
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const ProcessRow& a, const ProcessRow& b) { return a.pid < b.pid; }));
    const QString user = SystemNames::userName();
    // row.path is expected to be the folder of this test program, not of the helper, with a
    // trailing "/".
    const QString folder = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath() + u'/';
    for (const Program& program : recorded) {
        const QList<ProcessRow> rows = rowsOf(table, program.pid);
        ASSERT_EQ(rows.size(), 1) << qPrintable(program.exe);
        const ProcessRow& row = rows.first();
        EXPECT_EQ(row.exe, program.exe);
        EXPECT_EQ(row.caminho, program.caminho);
        EXPECT_EQ(row.usuario, user);
        EXPECT_EQ(row.usuwindows, user);
        EXPECT_EQ(row.domain, QSysInfo::machineHostName());
        EXPECT_EQ(row.path, folder);
    }
    EXPECT_TRUE(rowsOf(table, relayCopy).isEmpty());

    ProcessTable relayTable;
    ProcessosVeltranaRodando(relayTable, ProcessFilter::NotifierOnly);
    EXPECT_EQ(rowsOf(relayTable, recorded[0].pid).size(), 1);
    // NotifierOnly leaves nothing but Notificacao.exe rows.
    for (const ProcessRow& row : relayTable)
        EXPECT_EQ(row.exe, u"Notificacao.exe") << qPrintable(row.caminho);
}

TEST_F(ProcessTableTest, AProgramDeletedWhileRunningKeepsItsPath) {
    const qint64 pid = start(u"Notificacao.exe"_qs).processId();
    const QString caminho = install(u"Notificacao.exe"_qs);
    // The image is removed while its copy runs. Both the row and ProcessFileName must still give
    // the former path.
    ASSERT_TRUE(QFile::remove(caminho));

    ProcessTable table;
    ProcessosVeltranaRodando(table, ProcessFilter::NotifierOnly);
    const QList<ProcessRow> rows = rowsOf(table, pid);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().caminho, caminho);
    EXPECT_EQ(ProcessFileName(pid), caminho);
}

TEST_F(ProcessTableTest, CountsByBareNameIgnoringOnlyAsciiCase) {
    const QString relayCopy = uniqueName(u"ParlomatQORVA");
    start(relayCopy);
    start(relayCopy);
    const QString accented = uniqueName(u"Ébano");
    start(accented);

    // Only the bare name counts, and only ASCII case is folded. A lower-case name with an
    // upper-case EXE counts both copies. A full path, a Windows path or the name without ".exe"
    // counts nothing, and "É" does not match "é".
    EXPECT_EQ(RetornaExesAtivos(relayCopy.toLower().chopped(3) + u"EXE"), 2);
    EXPECT_EQ(RetornaExesAtivos(install(relayCopy)), 0);
    EXPECT_EQ(RetornaExesAtivos(u"C:\\QORVA\\"_qs + relayCopy), 0);
    EXPECT_EQ(RetornaExesAtivos(relayCopy.chopped(4)), 0);
    EXPECT_EQ(RetornaExesAtivos(accented), 1);
    EXPECT_EQ(RetornaExesAtivos(accented.toLower()), 0);
}

TEST_F(ProcessTableTest, KilltaskEndsEveryCopyAndReportsTheLastAttempt) {
    const QString name = uniqueName(u"Kestrun");
    QProcess* copies[] = {&start(name), &start(name), &start(name)};
    // All three copies end, and the result is 1, from the last attempt. Once nothing is left to
    // end, the result is 0.
    EXPECT_EQ(killtask(name.toUpper()), 1);
    for (QProcess* copy : copies)
        EXPECT_TRUE(copy->waitForFinished(5000));
    EXPECT_EQ(RetornaExesAtivos(name), 0);
    EXPECT_EQ(killtask(name), 0);

    // The whole image text matches too.
    const QString other = uniqueName(u"Notificacao");
    QProcess& byPath = start(other);
    // The full image path is accepted as a name too.
    EXPECT_EQ(killtask(install(other)), 1);
    EXPECT_TRUE(byPath.waitForFinished(5000));
}

TEST_F(ProcessTableTest, FindsARunningProcessThroughAGoodOrAStaleHint) {
    const QString name = uniqueName(u"Notificacao");
    QProcess& a = start(name);
    QProcess& b = start(name);
    const qint64 first = std::min(a.processId(), b.processId());
    const qint64 second = std::max(a.processId(), b.processId());

    // With no hint, the copy with the lower pid is found.
    EXPECT_EQ(findRunningProcess(name), first);
    // A good hint is answered as it is, even though the walk would find another copy first.
    EXPECT_EQ(findRunningProcess(name.toLower(), second), second);
    // This test program's own pid does not carry the name, so the hint is dropped and the walk
    // decides.
    EXPECT_EQ(findRunningProcess(name, QCoreApplication::applicationPid()), first);

    QProcess& last = a.processId() == second ? a : b;
    last.kill();
    ASSERT_TRUE(last.waitForFinished(5000));
    // A hint whose process has ended falls back to the walk. A name with a folder in front never
    // matches.
    EXPECT_EQ(findRunningProcess(name, second), first);
    EXPECT_EQ(findRunningProcess(u"/x/"_qs + name, first), 0);
}

TEST_F(ProcessTableTest, AnEndedChildThatIsNotReapedIsNotRunning) {
    const QString name = uniqueName(u"Notificacao");
    const QByteArray program = QFile::encodeName(install(name));
    char* argv[] = {const_cast<char*>(program.constData()), nullptr};
    pid_t pid = 0;
    // The child is spawned without QProcess so that nothing reaps it when it dies. The Reaper ends
    // and reaps it whatever the test's outcome.
    ASSERT_EQ(posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, environ), 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    ASSERT_EQ(findRunningProcess(name), pid);

    ::kill(pid, SIGKILL);
    // State Z means dead but not yet reaped. Counting, lookup and killtask must all treat such a
    // process as not running.
    ASSERT_TRUE(waitUntil([&] { return stateOf(pid) == 'Z'; }));
    EXPECT_EQ(RetornaExesAtivos(name), 0);
    EXPECT_EQ(findRunningProcess(name, pid), 0);
    EXPECT_EQ(killtask(name), 0);
}

TEST_F(ProcessTableTest, ExecuteProgramStartsAProgramOnItsOwn) {
    const QString name = uniqueName(u"Parlomat");
    const QString prefix = u"um \"dois tres\" "_qs;
    // The arguments are a quoted prefix of 15 characters and 1100 x's. The started program must
    // see the quoting kept and only 1024 - 15 x's, so the arguments text comes to 1024 characters.
    ExecuteProgram(install(name), prefix + QString(1100, u'x'));
    qint64 pid = 0;
    // The new process is found by polling for its name.
    ASSERT_TRUE(waitUntil([&] { return (pid = findRunningProcess(name)) != 0; }));
    struct Ender {
        QString name;
        qint64 pid;
        // The kill happens only if the pid still carries this name, so a reused pid is never hit.
        ~Ender() {
            if (findRunningProcess(name, pid) == pid)
                ::kill(pid_t(pid), SIGKILL);
        }
    } ender{name, pid};

    // cmdline ends each argument with a null, so splitting gives the program, three arguments and
    // an empty last piece.
    const QList<QByteArray> argv = procFile(pid, "cmdline").split('\0');
    ASSERT_EQ(argv.size(), 5); // the command line ends in a null
    EXPECT_EQ(argv[1], "um");
    EXPECT_EQ(argv[2], "dois tres");
    EXPECT_EQ(argv[3], QByteArray(1024 - prefix.size(), 'x'));

    // killtask reports 1 for the single copy, and the count then drops to zero.
    EXPECT_EQ(killtask(name), 1);
    EXPECT_TRUE(waitUntil([&] { return RetornaExesAtivos(name) == 0; }));
}
