/*
 * Checks how TCEFConfig prepares the embedded browser runtime from a settings file in a throw-away
 * installation. Each test has its own installation, a manual clock fixed at a known time and a
 * guard that restores the runtime's environment variables afterwards. Most tests build a config
 * with fixed runtime versions and start it with StartMainProcess. They then compare the settings
 * file, the resolved runtime folders, the browser switches and the stamp that decides whether the
 * page script is due. Other tests drive single properties, the console log and the temporary
 * folder directly.
 */
#include "relay/engine/TCEFConfig.h"
#include "relay/engine/TCEFConfigPlatform.h"

#include "ManualClock.h"
#include "RuntimeTestSupport.h"
#include "TempInstall.h"

#include "common/platform/Addresses.h"
#include "common/platform/IniFile.h"
#include "common/platform/UserError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <unistd.h>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Section and key names exactly as the settings file spells them; a misspelling would only ever
// read an absent key.
const QString kPathDefines = u"Path Defines"_qs;
const QString kComp = u"WhatsEngine Comp"_qs;
const QString kStamp = u"Ultima interação"_qs;

// What a browser side would record as its runtime's versions.
TCEFConfig::RuntimeVersions browserRuntimeVersions() {
    // Fixed values, so the version keys written by a start are predictable.
    return {u"156.0.8078.149"_qs, u"156.0.8078.149"_qs};
}

class CefConfigTest : public ::testing::Test {
protected:
    QString programFile() const { return install.path(u"Parlomat.exe"_qs); }
    QString ini() const { return install.path(u"ConfWhatsEngine.ini"_qs); }
    QString value(const QString& section, const QString& key) const {
        return IniFile::read(ini(), section, key);
    }
    void setValue(const QString& section, const QString& key, const QString& text) const {
        IniFile::write(ini(), section, key, text);
    }
    std::unique_ptr<TCEFConfig> started() {
        auto config = std::make_unique<TCEFConfig>(clock, programFile());
        config->setRuntimeVersions(browserRuntimeVersions());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failed start is still reported and the config is still returned.
        EXPECT_TRUE(config->StartMainProcess());
        return config;
    }

    // Saves the runtime's environment variables before anything starts and puts them back when the
    // test ends.
    EnvironmentGuard environment;
    TempInstall install;
    ManualClock clock{QDateTime(QDate(2026, 12, 13), QTime(9, 0))};
};

TEST_F(CefConfigTest, FirstStartWritesEveryKeyAndStampsTheStartTime) {
    // So the stamp expected below is 09:00:01, taken from a clock that stands 1.234 s past the
    // hour.
    clock.advance(1234); // a stamp keeps whole seconds only
    const auto config = started();
    const QString folder = install.folder();

    struct Key {
        QString section, key, value;
    };
    // Every key a first start must write, with the path defaults derived from the installation
    // folder.
    const Key expected[] = {
        {u"Informacao"_qs, u"Aplicativo vinculado"_qs, programFile()},
        {u"Informacao"_qs, u"Valor True"_qs, u"1"_qs},
        {u"Informacao"_qs, u"Valor False"_qs, u"0"_qs},
        {kPathDefines, u"GPU"_qs, u"1"_qs},
        {kPathDefines, u"Log Severity"_qs, u"0"_qs},
        {kPathDefines, u"Log Console Active"_qs, u"0"_qs},
        {kPathDefines, u"FrameWork"_qs, {}},
        {kPathDefines, u"Binary"_qs, {}},
        {kPathDefines, u"Locales"_qs, {}},
        {kPathDefines, u"Cache"_qs, folder + u"cache"_qs},
        {kPathDefines, u"Data User"_qs, folder + u"User Data"_qs},
        {kPathDefines, u"Log File"_qs, {}},
        {kPathDefines, u"Log Console"_qs, folder + u"LogWhatsEngine/"_qs},
        {kComp, kStamp, u"13/12/26 09:00:01"_qs},
        {kComp, u"WhatsEngine Versão"_qs, u"5.4.4.1"_qs},
        {kComp, u"Caminho JS"_qs, Addresses(folder).scriptWapi()},
        {kComp, u"CEF4 Versão"_qs, browserRuntimeVersions().runtime},
        {kComp, u"CHROME Versão"_qs, browserRuntimeVersions().chromium},
        {kComp, u"Dlls"_qs, u"chromium"_qs},
    };
    const QStringList lines = IniFile::readLines(ini());
    for (const Key& k : expected) {
        SCOPED_TRACE(k.key.toStdString());
        EXPECT_EQ(IniFile::valueIn(lines, k.section, k.key), k.value);
        // Empty values are recorded too, so that a later start finds nothing to change.
        EXPECT_TRUE(lines.contains(k.key + u'=' + k.value));
    }

    // Falterdo reports true after a start that changed the file.
    EXPECT_TRUE(config->Falterdo());
    // The update time is the clock's full time, with its milliseconds, not the whole-second value
    // kept in the file.
    EXPECT_EQ(config->PathJsUpdate(), clock.now());
    EXPECT_FALSE(config->PathJsOverdue());
    EXPECT_EQ(config->PathJs(), folder + u"wapi.js"_qs);
    EXPECT_EQ(config->IniFIle(), ini());

    EXPECT_TRUE(config->SetEnableGPU());
    EXPECT_FALSE(config->SetLogSeverity());
    EXPECT_FALSE(config->LogConsoleActive());
    EXPECT_EQ(config->SetDisableFeatures(), u"NetworkService,OutOfBlinkCors"_qs);
    // With the GPU on and no logging, the only switch is the one that disables features.
    EXPECT_EQ(config->chromiumSwitches(),
              QStringList{u"--disable-features=NetworkService,OutOfBlinkCors"_qs});
    EXPECT_TRUE(config->runtime().frameworkDirPath.isEmpty());
    EXPECT_TRUE(config->runtime().resourcesDirPath.isEmpty());
    EXPECT_TRUE(config->runtime().localesDirPath.isEmpty());
    // The log folder is made even though console logging is off.
    EXPECT_TRUE(QFileInfo(folder + u"LogWhatsEngine"_qs).isDir());
}

TEST_F(CefConfigTest, SecondStartChangesNoByteAndKeepsTheStamp) {
    started();
    const QByteArray before = install.readFile(u"ConfWhatsEngine.ini"_qs);
    // Two hours later, the file stays byte for byte the same. The update time read back is the
    // first start's stamp, 2 h old and so overdue.
    clock.advance(2 * 3600 * 1000);

    TCEFConfig second(clock, programFile());

    second.setRuntimeVersions(browserRuntimeVersions());
    ASSERT_TRUE(second.StartMainProcess());

    EXPECT_EQ(install.readFile(u"ConfWhatsEngine.ini"_qs), before);
    EXPECT_FALSE(second.Falterdo());
    EXPECT_EQ(second.PathJsUpdate(), QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
    EXPECT_TRUE(second.PathJsOverdue());
}

TEST_F(CefConfigTest, OnlyAChangedValueIsRewrittenAndThenTheStampIsRenewed) {
    started();
    setValue(kComp, u"WhatsEngine Versão"_qs, u"5.0.0.0"_qs);
    // The same text in other letter case counts as unchanged.
    setValue(kComp, u"Dlls"_qs, u"CHROMIUM"_qs);
    clock.advance(3600 * 1000);

    TCEFConfig second(clock, programFile());

    second.setRuntimeVersions(browserRuntimeVersions());
    ASSERT_TRUE(second.StartMainProcess());

    // The outdated version is rewritten. Dlls keeps its upper-case text because it counted as
    // unchanged.
    EXPECT_EQ(value(kComp, u"WhatsEngine Versão"_qs), u"5.4.4.1"_qs);
    EXPECT_EQ(value(kComp, u"Dlls"_qs), u"CHROMIUM"_qs);
    EXPECT_TRUE(second.Falterdo());
    // One hour past 09:00 gives the renewed stamp 10:00:00.
    EXPECT_EQ(value(kComp, kStamp), u"13/12/26 10:00:00"_qs);
    EXPECT_EQ(second.PathJsUpdate(), clock.now());
}

TEST_F(CefConfigTest, SettingsFromTheFileReachTheRuntime) {
    const QString folder = install.folder();
    QDir().mkpath(folder + u"data"_qs);
    setValue(kPathDefines, u"GPU"_qs, u"0"_qs);
    // After the start, the file's -1 reads back as 1, and the switches turn on logging at level 0
    // into the given log file.
    setValue(kPathDefines, u"Log Severity"_qs, u"-1"_qs);
    setValue(kPathDefines, u"Cache"_qs, folder + u"own/browser/cache"_qs); // its folders are made
    setValue(kPathDefines, u"Data User"_qs, folder + u"data/profile"_qs);
    setValue(kPathDefines, u"Log File"_qs, folder + u"engine.log"_qs);

    const auto config = started();

    EXPECT_FALSE(config->runtime().enableGPU);
    EXPECT_EQ(config->runtime().cache, folder + u"own/browser/cache"_qs);
    EXPECT_EQ(config->runtime().userDataPath, folder + u"data/profile"_qs);
    // GPU off comes first, then the disabled features, then the three logging switches.
    EXPECT_EQ(config->chromiumSwitches(),
              (QStringList{u"--disable-gpu"_qs, u"--disable-features=NetworkService,OutOfBlinkCors"_qs,
                           u"--enable-logging"_qs, u"--log-level=0"_qs,
                           u"--log-file="_qs + folder + u"engine.log"_qs}));
    EXPECT_TRUE(QFileInfo(folder + u"own/browser/cache"_qs).isDir());
    EXPECT_TRUE(QFileInfo(folder + u"data/profile"_qs).isDir());
    EXPECT_EQ(value(kPathDefines, u"GPU"_qs), u"0"_qs);
    EXPECT_EQ(value(kPathDefines, u"Log Severity"_qs), u"1"_qs);
    EXPECT_EQ(value(kPathDefines, u"Cache"_qs), folder + u"own/browser/cache"_qs);
}

TEST_F(CefConfigTest, AConfiguredFolderThatDoesNotExistStopsTheStart) {
    // Only the parent folder is checked, so the error names ".../missing/", not the locales folder
    // itself.
    setValue(kPathDefines, u"Locales"_qs, install.folder() + u"missing/locales"_qs);
    TCEFConfig config(clock, programFile());
    config.setRuntimeVersions(browserRuntimeVersions());
    EXPECT_EQ(errorText([&] { config.StartMainProcess(); }),
              u"O caminho "_qs + install.folder() + u"missing/ é inválido"_qs);
    EXPECT_FALSE(config.Initialized());
}

TEST_F(CefConfigTest, PathPropertiesCheckTheirFolderUntilTheRuntimeIsReady) {
    const QString folder = install.folder();
    TCEFConfig config(clock, programFile());
    config.setRuntimeVersions(browserRuntimeVersions());

    // A path whose parent folder is missing is refused, and the value stays empty.
    EXPECT_EQ(errorText([&] { config.setPathLocalesDirPath(folder + u"nope/locales"_qs); }),
              u"O caminho "_qs + folder + u"nope/ é inválido"_qs);
    EXPECT_TRUE(config.PathLocalesDirPath().isEmpty());

    config.setPathLocalesDirPath(folder + u"locales"_qs);
    EXPECT_EQ(config.PathLocalesDirPath(), folder + u"locales"_qs);
    config.setPathLocalesDirPath((folder + u"locales"_qs).toUpper()); // same path, other case: kept
    EXPECT_EQ(config.PathLocalesDirPath(), folder + u"locales"_qs);
    config.setPathLocalesDirPath(u"locales2"_qs); // counts from the program's folder
    EXPECT_EQ(config.PathLocalesDirPath(), folder + u"locales2"_qs);
    // An empty value clears the setting without any folder check.
    config.setPathLocalesDirPath({});
    EXPECT_TRUE(config.PathLocalesDirPath().isEmpty());

    // Unlike the locales path, setting the cache makes the missing parent folders.
    config.setPathCache(folder + u"a/b/cache"_qs);
    EXPECT_TRUE(QFileInfo(folder + u"a/b"_qs).isDir());
    EXPECT_EQ(config.PathCache(), folder + u"a/b/cache"_qs);

    // The start reads the settings file again, which names no cache folder.
    ASSERT_TRUE(config.StartMainProcess());
    EXPECT_TRUE(config.PathCache().isEmpty());
    // The runtime falls back to the cache folder inside the installation.
    EXPECT_EQ(config.runtime().cache, folder + u"cache"_qs);
    const QString tooLate = u"Não é possível realizar essa operação após a inicialização do componente"_qs;
    // After the start the setter throws before making any folder, as the check on "c" shows.
    EXPECT_EQ(errorText([&] { config.setPathCache(folder + u"c/d/cache"_qs); }), tooLate);
    EXPECT_TRUE(config.PathCache().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + u"c"_qs));
    EXPECT_EQ(errorText([&] { config.setPathUserDataPath(folder + u"x"_qs); }), tooLate);
    EXPECT_EQ(errorText([&] { config.setPathCache(QString()); }), QString()); // unchanged is no change
}

TEST_F(CefConfigTest, TheStampIsReadBackAndAnUnreadableOneCountsAsTheYear1500) {
    started();
    // Both two- and four-digit years are read. An unreadable date or time falls back to the start
    // of the year 1500.
    const struct {
        QString text;
        QDateTime expected;
    } cases[] = {
        {u"31/12/26 23:59:59"_qs, QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59))},
        {u"01/01/1500 05:00:00"_qs, QDateTime(QDate(1500, 1, 1), QTime(5, 0))},
        {u"gestern"_qs, QDateTime(QDate(1500, 1, 1), QTime(0, 0))},
        {u"32/01/26 10:00:00"_qs, QDateTime(QDate(1500, 1, 1), QTime(0, 0))},
        {u"13/12/26 25:00"_qs, QDateTime(QDate(1500, 1, 1), QTime(0, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        setValue(kComp, kStamp, c.text);
        TCEFConfig config(clock, programFile());
        config.setRuntimeVersions(browserRuntimeVersions());
        ASSERT_TRUE(config.StartMainProcess());
        // Reading a stamp back is not a change.
        EXPECT_FALSE(config.Falterdo());
        EXPECT_EQ(config.PathJsUpdate(), c.expected);
    }
}

TEST_F(CefConfigTest, TheScriptIsOverdueAfter51WholeMinutes) {
    const auto config = started();
    // 50 min 59 s after the stamp is not yet overdue; one more second, 51 whole minutes, is.
    clock.advance((50 * 60 + 59) * 1000);
    EXPECT_FALSE(config->PathJsOverdue());
    clock.advance(1000);
    EXPECT_TRUE(config->PathJsOverdue());

    // Writes the current time, 09:51:00, as the new stamp, which resets the overdue check.
    config->UpdateDateIniFile();
    EXPECT_FALSE(config->PathJsOverdue());
    EXPECT_EQ(value(kComp, kStamp), u"13/12/26 09:51:00"_qs);
}

TEST_F(CefConfigTest, TheConsoleLogFolderKeepsOnlyTheFolderPartOfTheValue) {
    const QString folder = install.folder();
    // The value is cut after its last slash: "Temp/Logs" keeps "Temp/", while "Temp/Logs/" stays
    // whole. Relative values count from the program's folder.
    const struct {
        QString given, stored;
    } cases[] = {
        {folder + u"Temp/Logs"_qs, folder + u"Temp/"_qs},
        {folder + u"Temp/Logs/"_qs, folder + u"Temp/Logs/"_qs},
        {u"logs"_qs, folder},
        {u"sub/logs"_qs, folder + u"sub/"_qs},
        {QString(), QString()},
    };
    TCEFConfig config(clock, programFile());
    config.setRuntimeVersions(browserRuntimeVersions());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        config.setLogConsole(c.given);
        EXPECT_EQ(config.LogConsole(), c.stored);
        // Each stored folder is created.
        EXPECT_TRUE(c.stored.isEmpty() || QFileInfo(c.stored).isDir());
    }
}

TEST_F(CefConfigTest, TheConsoleLogWritesOnlyConsoleLinesInAsciiOneFilePerHour) {
    const QString logs = install.folder() + u"LogWhatsEngine/"_qs;
    TCEFConfig config(clock, programFile());
    config.setRuntimeVersions(browserRuntimeVersions());
    config.setLogConsole(logs);

    // Nothing is written while console logging is off.
    config.WriteConsoleLog(u"while off"_qs, u"CONSOLE"_qs);
    EXPECT_TRUE(QDir(logs).isEmpty());

    config.setLogConsoleActive(true);
    // Each non-ASCII character becomes one "?". That includes the emoji, which takes two UTF-16
    // units.
    config.WriteConsoleLog(u"{\"name\":\"Olá, ação\"} \U0001F600"_qs, u"CONSOLE"_qs);
    // Only the CONSOLE label is written; another label, or none, leaves no entry.
    config.WriteConsoleLog(u"ignored"_qs, u"CONSOLE IGNORADO"_qs);
    config.WriteConsoleLog(u"no label"_qs, QString());
    // At 59 min 59 s the entry still goes into the file for hour 09; the next second opens the
    // file for hour 10.
    clock.advance(59 * 60 * 1000 + 59 * 1000);
    config.WriteConsoleLog(u"second"_qs, u"CONSOLE"_qs);
    clock.advance(1000);
    config.WriteConsoleLog(u"next hour"_qs, u"CONSOLE"_qs);

    // File names carry the clock's two-digit year, month and day, then the hour.
    EXPECT_EQ(QDir(logs).entryList(QDir::Files),
              (QStringList{u"ConsoleMessage261213_09.log"_qs, u"ConsoleMessage261213_10.log"_qs}));
    auto read = [&](const QString& name) {
        QFile file(logs + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Each entry is two line breaks, the bracketed time and label, two spaces, a line break and
    // the text, with no line break after the text.
    EXPECT_EQ(read(u"ConsoleMessage261213_09.log"_qs),
              QByteArray("\r\n\r\n[13/12/26 09:00:00 - CONSOLE]  \r\n{\"name\":\"Ol?, a??o\"} ?"
                         "\r\n\r\n[13/12/26 09:59:59 - CONSOLE]  \r\nsecond"));
    EXPECT_EQ(read(u"ConsoleMessage261213_10.log"_qs),
              QByteArray("\r\n\r\n[13/12/26 10:00:00 - CONSOLE]  \r\nnext hour"));
}

TEST_F(CefConfigTest, StartPreparesTheProfileFoldersAndTheBrowsersSwitches) {
    setValue(kPathDefines, u"GPU"_qs, u"0"_qs);
    const auto config = started();

    EXPECT_TRUE(config->Initialized());
    EXPECT_TRUE(QFileInfo(install.folder() + u"cache"_qs).isDir());
    EXPECT_TRUE(QFileInfo(install.folder() + u"User Data"_qs).isDir());
    EXPECT_EQ(config->chromiumSwitches(),
              (QStringList{u"--disable-gpu"_qs, u"--disable-features=NetworkService,OutOfBlinkCors"_qs}));
    EXPECT_TRUE(config->StartMainProcess()); // already ready: nothing more
}

TEST_F(CefConfigTest, TemporaryWorkHasAFolderOfItsOwnInTheInstallationThatEachStartClears) {
    // The owner's, the group's and everyone's bits.
    const auto modeOf = [](const QString& path) { return QFile::permissions(path) & 0x7077; };
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto leave = [](const QString& path) {
        ASSERT_TRUE(QDir().mkpath(path));
        QFile left(path + u"/chave"_qs);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write("JVBERi0xLjQK"); // a page's text: a customer's document
    };
    // Uses the parent's process id, a process that is running, so the entry named after it must
    // survive the clean-up.
    const QString running = QStringLiteral("pagina-%1-XyZ789").arg(::getppid());
    QString folder;
    {
        const auto first = started();
        folder = first->tempFolder();
        ASSERT_TRUE(folder.startsWith(install.folder() + u"Temporarios/"_qs)) << folder.toStdString();
        ASSERT_TRUE(QFileInfo(folder).isDir());
        EXPECT_EQ(modeOf(folder), ownerOnly);
        // An entry named by tempEntryName carries this process's id, and tempEntryOwner reads that
        // id back from the last path segment.
        EXPECT_EQ(
            TCEFConfig::tempEntryOwner(
                QTemporaryDir(folder + TCEFConfig::tempEntryName(u"pagina"_qs)).path().section(u'/', -1)),
            QCoreApplication::applicationPid());
        // What relays killed during a send left behind, one that still runs (the program that runs
        // this test stands in for it), and what names no process.
        leave(folder + u"pagina-999999999-AbC123"_qs);
        leave(folder + running);
        leave(folder + u"lixo"_qs);
        // Loosens the folder's mode, so the next start can be seen to restore owner-only access.
        QFile::setPermissions(folder, ownerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::ExeOther);
    }
    // The next start keeps the same folder but removes every entry except the one whose process
    // still runs, including the one that names no process.
    const auto second = started();
    EXPECT_EQ(second->tempFolder(), folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{running});
    EXPECT_EQ(modeOf(folder), ownerOnly);
}

TEST_F(CefConfigTest, AProfileFolderThatCannotBeMadeMeansTheRuntimeCannotStart) {
    // A plain file sits where the profile folder has to go, so that folder cannot be made.
    install.writeFile(u"blocked"_qs, "a file where the folder should be");
    setValue(kPathDefines, u"Data User"_qs, install.folder() + u"blocked"_qs);

    TCEFConfig config(clock, programFile());
    config.setRuntimeVersions(browserRuntimeVersions());
    // This failure shows as a false return, not a thrown error.
    EXPECT_FALSE(config.StartMainProcess());
    EXPECT_FALSE(config.Initialized());
}

TEST_F(CefConfigTest, TheProfileUsesTheRuntimeFoldersOnceTheRuntimeIsReady) {
    TCEFConfig config(clock, programFile());
    config.setRuntimeVersions(browserRuntimeVersions());
    // An error set before the start is cleared by the start.
    config.SetError();
    ASSERT_TRUE(config.StartMainProcess());
    EXPECT_FALSE(config.ErrorInt()); // a start clears the error of an earlier run

    EXPECT_EQ(config.runtime().cache, install.folder() + u"cache"_qs);
    EXPECT_EQ(config.runtime().userDataPath, install.folder() + u"User Data"_qs);
    EXPECT_TRUE(QFileInfo(config.runtime().userDataPath).isDir());

    // SetError still takes effect after the start.
    config.SetError();
    EXPECT_TRUE(config.ErrorInt());
}

TEST_F(CefConfigTest, TheRegisteredBrowserLeadsToItsWindow) {
    TCEFConfig config(clock, programFile());
    config.setRuntimeVersions(browserRuntimeVersions());
    // The browser's parent chain leads through `holder` to this window, which ChromiumForm finds.
    QWindow form;
    QObject holder(&form);
    QObject browser(&holder);

    config.setChromium(&browser);
    EXPECT_EQ(config.Chromium(), &browser);
    EXPECT_EQ(config.ChromiumForm(), &form);
    // Registering a browser sets no inject object.
    EXPECT_EQ(config.Inject(), nullptr);

    // Clearing the browser also clears the window found through it.
    config.setChromium(nullptr);
    EXPECT_EQ(config.Chromium(), nullptr);
    EXPECT_EQ(config.ChromiumForm(), nullptr);
}

} // namespace
