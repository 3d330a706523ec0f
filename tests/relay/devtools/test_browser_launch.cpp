// The browser's switches, its settings from "enderecos.ini", the profile lock a killed browser
// leaves behind, and the user agent kept per browser program.
#include "WhatsAppStandIn.h"

#include "common/platform/RelayStateFile.h"
#include "relay/devtools/BrowserIdentity.h"
#include "relay/devtools/BrowserLaunch.h"
#include "relay/devtools/BrowserProcess.h"
#include "relay/devtools/DevToolsPipe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// With only the two folders set, arguments() must hold every listed switch. It must not hold a
// switch that opens a debugging port, marks the browser as automated, drops the sandbox or sets a
// user agent, because nothing here asks for any of these.
TEST(BrowserLaunch, SwitchesOfOurOwn) {
    BrowserLaunch launch;
    launch.userDataDir = u"/inst/User Data"_qs;
    launch.cacheDir = u"/inst/cache"_qs;
    const QStringList args = launch.arguments();
    for (const char* expected :
         {"--headless=new", "--remote-debugging-pipe", "--user-data-dir=/inst/User Data",
          "--disk-cache-dir=/inst/cache", "--no-first-run", "--no-default-browser-check",
          "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
          "--disable-backgrounding-occluded-windows", "--mute-audio", "--password-store=basic",
          "--disable-blink-features=AutomationControlled", "--disable-background-networking",
          "--disable-component-update", "--disable-sync"})
        EXPECT_TRUE(args.contains(QString::fromLatin1(expected))) << expected;
    for (const QString& arg : args) {
        EXPECT_FALSE(arg.startsWith(u"--remote-debugging-port")) << arg.toStdString();
        EXPECT_NE(arg, u"--enable-automation");
        EXPECT_NE(arg, u"--no-sandbox");
        EXPECT_FALSE(arg.startsWith(u"--user-agent"));
    }
}

// Each case changes one setting on a new BrowserLaunch and names the switches that must then
// appear and those that must not.
TEST(BrowserLaunch, SettingsChangeTheSwitches) {
    struct Case {
        const char* name;
        std::function<void(BrowserLaunch&)> set;
        QStringList present;
        QStringList absent;
    };
    // In the last case, extraArguments brings four switches: --disable-gpu must pass through,
    // while --enable-automation and --remote-debugging-port=9222 must be dropped. Its
    // --disable-features list must be merged into the launch's own.
    const QList<Case> cases{
        {"headful", [](BrowserLaunch& l) { l.headful = true; }, {}, {u"--headless=new"_qs}},
        {"root", [](BrowserLaunch& l) { l.noSandbox = true; }, {u"--no-sandbox"_qs}, {}},
        {"user agent",
         [](BrowserLaunch& l) { l.userAgent = u"Mozilla/5.0 X"_qs; },
         {u"--user-agent=Mozilla/5.0 X"_qs},
         {}},
        {"runtime switches",
         [](BrowserLaunch& l) {
             l.extraArguments = {u"--disable-gpu"_qs, u"--disable-features=NetworkService,Translate"_qs,
                                 u"--enable-automation"_qs, u"--remote-debugging-port=9222"_qs};
         },
         {u"--disable-gpu"_qs},
         {u"--enable-automation"_qs, u"--remote-debugging-port=9222"_qs}},
    };
    // A new BrowserLaunch per case keeps one case's setting out of the next.
    for (const Case& c : cases) {
        BrowserLaunch launch;
        c.set(launch);
        const QStringList args = launch.arguments();
        for (const QString& p : c.present)
            EXPECT_TRUE(args.contains(p)) << c.name << " " << p.toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(args.contains(a)) << c.name << " " << a.toStdString();
        // One list of disabled features: the browser would take only the last of several.
        const QStringList features = args.filter(u"--disable-features="_qs);
        // ASSERT_EQ returns from the whole test, so if one case fails here, the cases after it are
        // not checked.
        ASSERT_EQ(features.size(), 1) << c.name;
        EXPECT_TRUE(features[0].contains(u"Translate")) << c.name;
        // The runtime case names Translate too, so merging must not repeat a feature that both
        // lists hold.
        EXPECT_EQ(features[0].count(u"Translate"_qs), 1) << c.name;
        // Only the runtime case brings NetworkService, so only there must it appear in the merged
        // list.
        if (QByteArray(c.name) == "runtime switches") {
            EXPECT_TRUE(features[0].contains(u"NetworkService"));
        }
    }
}

// First, with no enderecos.ini in the folder, fromSettings must keep the defaults and take the
// folders and extra switches as given. Then it must read the program, agent and window setting
// from the file.
TEST(BrowserLaunch, ReadsTheProgramAgentAndWindowFromEnderecosIni) {
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    BrowserLaunch plain = BrowserLaunch::fromSettings(folder, u"/d"_qs, u"/c"_qs, {u"--disable-gpu"_qs});
    EXPECT_EQ(plain.program, BrowserLaunch::defaultProgram());
    EXPECT_TRUE(plain.userAgent.isEmpty());
    EXPECT_FALSE(plain.headful);
    // Without a file, the sandbox is dropped exactly when the test runs with effective user id 0.
    EXPECT_EQ(plain.noSandbox, ::geteuid() == 0);
    EXPECT_EQ(plain.userDataDir, u"/d");
    EXPECT_EQ(plain.cacheDir, u"/c");
    EXPECT_EQ(plain.extraArguments, QStringList{u"--disable-gpu"_qs});

    // The file has CRLF line ends and three keys under [ENDERECOS]. The expectations below show
    // that the values must come out without the carriage return.
    QFile ini(folder + u"enderecos.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(
        "[ENDERECOS]\r\nNavegador=/opt/other/chrome\r\nUserAgent=Mozilla/5.0 Mine\r\nNavegadorJanela=1\r\n");
    ini.close();
    // The three-argument call passes no extra switches.
    const BrowserLaunch set = BrowserLaunch::fromSettings(folder, u"/d"_qs, u"/c"_qs);
    EXPECT_EQ(set.program, u"/opt/other/chrome");
    EXPECT_EQ(set.userAgent, u"Mozilla/5.0 Mine");
    // NavegadorJanela=1 is expected to turn headful on, which removes --headless=new, as the case
    // above shows.
    EXPECT_TRUE(set.headful);
}

// Each test gets a fresh temporary folder with a "User Data" profile inside it. In that profile,
// lock() lays down the three Singleton links that a browser leaves when it is killed.
class ProfileLock : public ::testing::Test {
protected:
    // The holder becomes the target of SingletonLock. In the cases below it has the form host-pid.
    // The socket link points into a folder that does not exist.
    void lock(const QString& holder) {
        QDir().mkpath(profile());
        QFile::link(holder, path(u"SingletonLock"_qs));
        QFile::link(u"/tmp/no-such-folder-of-a-dead-browser/SingletonSocket"_qs, path(u"SingletonSocket"_qs));
        QFile::link(u"4242424242"_qs, path(u"SingletonCookie"_qs));
    }
    QString profile() const { return dir.filePath(u"User Data"_qs); }
    QString path(const QString& name) const { return profile() + u'/' + name; }
    // These links are never followed, so the check uses isSymLink, which is true whether or not
    // the target exists.
    bool locked() const { return QFileInfo(path(u"SingletonLock"_qs)).isSymLink(); }
    // The cases set program and leaseLapsed on this launch, so only the profile folder is shared
    // by all of them.
    BrowserLaunch launch() const {
        BrowserLaunch l;
        l.program = QStringLiteral(FAKE_BROWSER);
        l.userDataDir = profile();
        return l;
    }
    QTemporaryDir dir;
};

// Who holds a lock, and whether it goes: on this computer only when no live browser has its
// process id; on another computer only when that computer's lease has lapsed.
TEST_F(ProfileLock, RemovedOnlyWhenItsHolderIsGone) {
    // Holders on this computer are written as its host name, a dash and a process id.
    const QString host = QSysInfo::machineHostName();
    // A browser killed a moment ago and not yet reaped.
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    ASSERT_GT(zombie, 0);
    // Polls /proc/<pid>/stat until the state after the process name reads Z, with 5000 as the
    // limit.
    ASSERT_TRUE(waitUntil(
        [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(zombie));
            return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
        },
        5000));
    // A browser running on this profile, started through a "Navegador" that is a script: its
    // process runs the browser's program, not the script's.
    const QString wrapper = dir.filePath(u"navegador.sh"_qs);
    {
        QFile script(wrapper);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // exec replaces the shell, so the process keeps its id but runs FAKE_BROWSER. "$@" hands
        // on the script's arguments.
        script.write("#!/bin/sh\nexec '" FAKE_BROWSER "' \"$@\"\n");
        script.close();
        // The owner needs the execute bit, or the script cannot be started.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    BrowserProcess wrapped;
    ASSERT_TRUE(wrapped.start(wrapper, {u"--user-data-dir="_qs + profile()}));
    // Until the exec has run, /proc/<pid>/exe points at the shell. The cases must wait for it to
    // point at the canonical path of FAKE_BROWSER.
    ASSERT_TRUE(waitUntil(
        [&] {
            return QFileInfo(QStringLiteral("/proc/%1/exe").arg(wrapped.pid())).symLinkTarget() ==
                   QFileInfo(QStringLiteral(FAKE_BROWSER)).canonicalFilePath();
        },
        5000));
    // A live process of the configured program, holding no profile argument.
    BrowserProcess plain;
    ASSERT_TRUE(plain.start(QStringLiteral(FAKE_BROWSER), {}));

    // Only a computer named "lapsed" counts as having lost its lease.
    const auto lapsed = [](const QString& computer) { return computer == u"lapsed"; };
    struct Case {
        const char* name;
        QString holder;
        QString program;
        std::function<bool(const QString&)> leaseLapsed;
        bool removed;
    };
    const QString fake = QStringLiteral(FAKE_BROWSER);
    // On this computer, the lock must go when its process is dead, a zombie or running another
    // program, or when the holder cannot be read. It must stay when the process runs the
    // configured program, directly or through the script given as program. On another computer,
    // leaseLapsed decides, and with no leaseLapsed the lock stays.
    const QList<Case> cases{
        {"dead process on this computer", host + u"-999999999", fake, lapsed, true},
        {"killed and not yet reaped", host + u'-' + QString::number(zombie), fake, lapsed, true},
        {"a live process that is no browser", host + u'-' + QString::number(::getpid()), fake, lapsed, true},
        {"unreadable", u"garbage"_qs, fake, lapsed, true},
        {"the configured browser running", host + u'-' + QString::number(plain.pid()), fake, lapsed, false},
        {"a browser started by a wrapper script", host + u'-' + QString::number(wrapped.pid()), wrapper,
         lapsed, false},
        {"another computer whose lease has lapsed", u"lapsed-4242"_qs, fake, lapsed, true},
        {"another computer that keeps its lease", u"elsewhere-4242"_qs, fake, lapsed, false},
        {"another computer, nothing known of leases", u"lapsed-4242"_qs, fake, {}, false},
    };
    for (const Case& c : cases) {
        // Each case lays the links down afresh. The links are removed again after the checks, so
        // every case starts from the same state.
        lock(c.holder);
        BrowserLaunch l = launch();
        l.program = c.program;
        l.leaseLapsed = c.leaseLapsed;
        // The return value must agree with the files: all three links go together or all three
        // stay.
        EXPECT_EQ(l.removeStaleProfileLock(), c.removed) << c.name;
        for (const QString& f : {u"SingletonLock"_qs, u"SingletonSocket"_qs, u"SingletonCookie"_qs})
            EXPECT_EQ(QFileInfo(path(f)).isSymLink(), !c.removed) << c.name << " " << f.toStdString();
        for (const QString& f : {u"SingletonLock"_qs, u"SingletonSocket"_qs, u"SingletonCookie"_qs})
            QFile::remove(path(f));
    }
    ::waitpid(zombie, nullptr, 0);
}

// The relay's launch judges another computer's lease from the installation's state file: a lock
// of a computer whose relay still says it runs stays.
TEST_F(ProfileLock, TheLeaseIsTheStateFiles) {
    // fromSettings is given the profile and an empty cache folder. It must set leaseLapsed from
    // the state file at RelayStateFile::fileName() in the installation folder.
    const QString folder = dir.path() + u'/';
    const QString stateFile = folder + RelayStateFile::fileName();
    QDir().mkpath(QFileInfo(stateFile).absolutePath());
    const BrowserLaunch l = BrowserLaunch::fromSettings(folder, profile(), {});
    ASSERT_TRUE(l.leaseLapsed);
    // Before any state file is written, every computer's lease counts as lapsed.
    EXPECT_TRUE(l.leaseLapsed(u"PC02"_qs)) << "no state file";
    RelayStateFile::State state;
    // desde and atualizado both get the current time, so the state written is fresh.
    state.desde = state.atualizado = QDateTime::currentDateTime();
    state.computador = u"PC02"_qs;
    // While the state file says Conectado or Iniciando, PC02 keeps its lease. pc02.loja.local must
    // be taken as that same computer, despite the case and the domain, and PC03 must not.
    for (const auto estado : {RelayStateFile::Estado::Conectado, RelayStateFile::Estado::Iniciando}) {
        state.estado = estado;
        ASSERT_TRUE(RelayStateFile::write(stateFile, state));
        EXPECT_FALSE(l.leaseLapsed(u"pc02.loja.local"_qs));
        EXPECT_TRUE(l.leaseLapsed(u"PC03"_qs));
    }
    // Encerrado gives the lease up, even for the computer that the file names.
    state.estado = RelayStateFile::Estado::Encerrado;
    ASSERT_TRUE(RelayStateFile::write(stateFile, state));
    EXPECT_TRUE(l.leaseLapsed(u"PC02"_qs));
}

// pageUserAgent must drop only "Headless" from the product token and keep the rest of the agent as
// it was.
TEST(BrowserIdentity, TheAgentWithoutHeadlessAndKeptPerProgram) {
    EXPECT_EQ(
        BrowserIdentity::pageUserAgent(u"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like "
                                       u"Gecko) HeadlessChrome/156.0.0.0 Safari/537.36"_qs),
        u"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 "
        u"Safari/537.36");

    QTemporaryDir dir;
    // The test changes the modification time of a copy, so FAKE_BROWSER itself is never touched.
    const QString program = dir.filePath(u"browser"_qs);
    QFile(QStringLiteral(FAKE_BROWSER)).copy(program);
    // Nothing has been stored for the program yet, so cached gives an empty string.
    const QString cache = BrowserIdentity::cacheFile(dir.path());
    EXPECT_TRUE(BrowserIdentity::cached(cache, program).isEmpty());
    ASSERT_TRUE(BrowserIdentity::store(cache, program, u"Mozilla/5.0 Chrome/156"_qs));
    EXPECT_EQ(BrowserIdentity::cached(cache, program), u"Mozilla/5.0 Chrome/156");

    // An updated browser is asked again.
    QFile file(program);
    // The file is opened for read and write so that setFileTime can move the modification time a
    // day ahead. A program that changed since store must then be looked up again.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime);
    file.close();
    EXPECT_TRUE(BrowserIdentity::cached(cache, program).isEmpty());
    // A program that does not exist has no cached agent.
    EXPECT_TRUE(BrowserIdentity::cached(cache, dir.filePath(u"missing"_qs)).isEmpty());
}

} // namespace
