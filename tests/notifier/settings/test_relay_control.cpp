/*
 * Drives RelayControl's conectar, fechar, liberar and apagar against real processes. A helper
 * program is copied into a temporary program folder under the relay's names and started. The tests
 * then check the process counts from RetornaExesAtivos, the files left behind and the prompts
 * shown. ShortClock shortens the control's waits but adds up the time asked, so a test can check
 * the total. The fixture's destructor kills every process it started and anything still running
 * under either name, then waits until none runs under vnomewhats, so no test leaks processes into
 * the next.
 */
#include "FolderSnapshot.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "notifier/package/RelayFiles.h"
#include "notifier/settings/RelayControl.h"

#include "common/platform/Clock.h"
#include "common/process/ProcessTable.h"
#include "common/text/RelayCopyName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The waits between the steps run for a fortieth of their time, long enough for an ended process
// to leave the process table, and add up what was asked.
class ShortClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // For example, wait(7000) sleeps 175 ms but adds 7000 to waited. Processing events lets queued
    // process notifications arrive during the wait.
    void wait(int ms) override {
        waited += ms;
        QThread::msleep(ulong(ms / 40));
        QCoreApplication::processEvents();
    }
    void timerStarted(Timer&) override {}
    void timerStopped(Timer&) override {}
    // The sum of requested milliseconds, not the time actually slept.
    qint64 waited = 0;
};

// Polls up to 300 times, 10 ms apart, processing events between checks; that is about 3 s. It
// checks once more after the last sleep.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return condition();
}

class RelayControlTest : public ::testing::Test {
protected:
    // Relies on the declaration order install, vnomewhats, control: the folder must exist before
    // its copy name and the control are built from it.
    RelayControlTest()
        : vnomewhats(relayCopyName(install.folder()))
        , control(install.folder(), vnomewhats, clock, prompt) {
        // The relay as shipped is the process helper with a trailer of its own, so that a fresh copy
        // of it tells itself apart from the helper.
        QFile helper(QStringLiteral(QORVA_PROCESS_HELPER));
        EXPECT_TRUE(helper.open(QIODevice::ReadOnly));
        install.writeFile(RelayFiles::shippedRelay(), helper.readAll() + "\nshipped\n");
        // Gives the shipped relay the helper's permissions so it can be started.
        QFile::setPermissions(install.path(RelayFiles::shippedRelay()),
                              QFile::permissions(QStringLiteral(QORVA_PROCESS_HELPER)));
    }

    // Either the process has already stopped, or it stops within 5 s.
    static bool ended(QProcess& process) {
        return process.state() == QProcess::NotRunning || process.waitForFinished(5000);
    }

    // The kill-and-wait for started processes comes first. The by-name kills then catch processes
    // the control itself started, which are not in processes.
    ~RelayControlTest() override {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished();
        }
        killtask(vnomewhats);
        killtask(RelayFiles::shippedRelay());
        eventually([this] { return RetornaExesAtivos(vnomewhats) == 0; });
    }

    // Starts the helper from the program folder under `name`.
    void run(const QString& name) {
        if (!QFile::exists(install.path(name)))
            QFile::copy(QStringLiteral(QORVA_PROCESS_HELPER), install.path(name));
        auto process = std::make_unique<QProcess>();
        process->start(install.path(name), {});
        ASSERT_TRUE(process->waitForStarted());
        processes.push_back(std::move(process));
    }

    // Fills the cache and User Data with hidden folders and files, plus the engine settings and
    // script, which are what liberar and apagar must remove.
    void writeProfile() {
        install.writeFile(u"cache/.oculto/Cache_Data/f_0001"_qs, "cache");
        install.writeFile(u"cache/.oculto/.mais/x"_qs, "x");
        install.writeFile(u"User Data/Default/.Local Storage/leveldb/000003.log"_qs, "login");
        install.writeFile(RelayFiles::engineSettings(), "[Config]\r\n");
        install.writeFile(RelayFiles::script(), "window.WAPI = {};");
    }

    TempInstall install;
    QString vnomewhats;
    ShortClock clock;
    ScriptedPrompt prompt;
    RelayControl control;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(RelayControlTest, ConectarWithOneProcessAsksNothingEndsItAndStartsTheRelayAfresh) {
    run(vnomewhats);
    // Before the call, the running copy is the plain helper and differs from the shipped relay.
    // The equality after conectar therefore proves the copy was replaced.
    ASSERT_NE(install.readFile(vnomewhats), install.readFile(RelayFiles::shippedRelay()));
    ASSERT_EQ(RetornaExesAtivos(vnomewhats), 1);
    EXPECT_FALSE(control.relayRunning());

    control.conectar();
    EXPECT_TRUE(prompt.shown.isEmpty());
    // The control's waits requested 7000 ms in all.
    EXPECT_EQ(clock.waited, 7000);
    EXPECT_EQ(processes.front()->state(), QProcess::NotRunning);
    // The copy was made anew from the shipped relay and started from the program folder.
    EXPECT_EQ(install.readFile(vnomewhats), install.readFile(RelayFiles::shippedRelay()));
    EXPECT_TRUE(eventually([this] { return RetornaExesAtivos(vnomewhats) == 1; }));
    EXPECT_EQ(QFileInfo(ProcessFileName(findRunningProcess(vnomewhats))).absolutePath() + u'/',
              install.folder());
}

TEST_F(RelayControlTest, ConectarWithTheRelayRunningAsksFirst) {
    run(vnomewhats);
    run(vnomewhats);
    run(RelayFiles::shippedRelay());
    ASSERT_TRUE(control.relayRunning());

    // Answering No must end nothing and wait for nothing.
    prompt.answers = {false};
    control.conectar();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].question);
    EXPECT_EQ(prompt.shown[0].text,
              u"O servidor do WhatsAPP está em execução ! Deseja finalizar e reconectar?"_qs);
    EXPECT_EQ(RetornaExesAtivos(vnomewhats), 2);
    EXPECT_EQ(clock.waited, 0);

    prompt.answers = {true};
    control.conectar();
    EXPECT_EQ(prompt.shown.size(), 2);
    for (auto& process : processes)
        EXPECT_TRUE(ended(*process));
    // After Yes, every earlier process has ended. Exactly one new copy is running, and nothing
    // runs under the shipped relay's name.
    EXPECT_TRUE(eventually([this] { return RetornaExesAtivos(vnomewhats) == 1; }));
    EXPECT_EQ(RetornaExesAtivos(RelayFiles::shippedRelay()), 0);
}

TEST_F(RelayControlTest, FecharEndsBothNames) {
    run(vnomewhats);
    run(RelayFiles::shippedRelay());
    control.fechar();
    for (auto& process : processes)
        EXPECT_TRUE(ended(*process));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"WhatsAPP"_qs);
    EXPECT_EQ(prompt.shown[0].text, u"Parlomat Fechado ! "_qs);
    // Nothing running: nothing happens but the message.
    control.fechar();
    EXPECT_EQ(prompt.shown.size(), 2);
}

TEST_F(RelayControlTest, LiberarRemovesTheLoginAndLeavesTheRestartMarker) {
    install.writeFile(RelayFiles::marker(), "runtime");
    writeProfile();
    run(vnomewhats);
    control.liberar();
    EXPECT_TRUE(ended(*processes.front()));
    for (const QString& gone :
         {RelayFiles::cache(), RelayFiles::userData(), RelayFiles::engineSettings(), RelayFiles::script()})
        EXPECT_FALSE(QFileInfo::exists(install.path(gone))) << gone.toStdString();
    EXPECT_TRUE(QFile::exists(install.path(RelayFiles::marker())));
    // The restart marker is written with this exact content, and the runtime marker is left in
    // place.
    EXPECT_EQ(install.readFile(RelayFiles::restartMarker()), "novoqrcode\r\n");
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].title, u"Limpeza de memória do WhatsAPP"_qs);
    EXPECT_EQ(prompt.shown[0].text, u"WhatsAPP Desconectado e limpeza concluída ! "_qs);
}

TEST_F(RelayControlTest, ApagarAsksThenDeletesTheRuntimeSoTheRelayCountsAsNotInstalled) {
    for (const QString& name : RelayFiles::runtimeFiles())
        install.writeFile(name, "runtime");
    install.writeFile(RelayFiles::package(), "package");
    QFile::copy(QStringLiteral(QORVA_PROCESS_HELPER), install.path(vnomewhats));
    writeProfile();
    run(RelayFiles::shippedRelay());

    // Asked first, "Não" preselected, naming what goes; "Não" keeps everything and the relay.
    const auto before = folderSnapshot(install.folder());
    prompt.answers = {false};
    EXPECT_FALSE(control.apagar());
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].question);
    EXPECT_EQ(prompt.shown[0].preselected, Prompt::Answer::No);
    for (const QString& named : {RelayFiles::marker(), RelayFiles::cache(), RelayFiles::userData(),
                                 RelayFiles::engineSettings(), RelayFiles::script(), u"QR code"_qs})
        EXPECT_TRUE(prompt.shown[0].text.contains(named)) << named.toStdString();
    EXPECT_EQ(folderSnapshot(install.folder()), before);
    EXPECT_EQ(processes.front()->state(), QProcess::Running);

    prompt.shown.clear();
    prompt.answers = {true};
    EXPECT_TRUE(control.apagar());
    EXPECT_TRUE(ended(*processes.front()));
    // Yes removes the runtime files, the cache and User Data. The downloaded package, the shipped
    // relay and its copy stay, so the relay can be reinstalled without a download.
    for (const QString& name : RelayFiles::runtimeFiles())
        EXPECT_FALSE(QFile::exists(install.path(name))) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(install.path(RelayFiles::cache())));
    EXPECT_FALSE(QFileInfo::exists(install.path(RelayFiles::userData())));
    for (const QString& kept : {RelayFiles::package(), RelayFiles::shippedRelay(), vnomewhats})
        EXPECT_TRUE(QFile::exists(install.path(kept))) << kept.toStdString();
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[1].text, u"WhatsAPP Desconectado e arquivos deletados, para utilizar o WhatsAPP "
                                    u"novamente baixe novos arquivos ! "_qs);
}

TEST_F(RelayControlTest, EveryButtonWorksInTheProgramFolderWhateverTheCurrentFolder) {
    QTemporaryDir elsewhere;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    // Decoy files with the same relative names are placed in the current folder. Any button that
    // used relative paths would touch them.
    for (const QString& name :
         RelayFiles::runtimeFiles() + QStringList{RelayFiles::engineSettings(), RelayFiles::script(),
                                                  u"cache/x"_qs, u"User Data/x"_qs,
                                                  RelayFiles::shippedRelay()}) {
        QDir().mkpath(QFileInfo(name).path());
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const auto before = folderSnapshot(elsewhere.path());
    writeProfile();
    install.writeFile(RelayFiles::marker(), "runtime");

    control.liberar();
    prompt.answers = {true};
    control.apagar();
    control.conectar();
    EXPECT_EQ(folderSnapshot(elsewhere.path()), before);
    // apagar removed the runtime marker, the restart marker from liberar is still there, and
    // conectar then started one copy.
    EXPECT_FALSE(QFile::exists(install.path(RelayFiles::marker())));
    EXPECT_TRUE(QFile::exists(install.path(RelayFiles::restartMarker())));
    EXPECT_TRUE(eventually([this] { return RetornaExesAtivos(vnomewhats) == 1; }));
    QDir::setCurrent(previous);
}

} // namespace
