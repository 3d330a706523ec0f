/*
 * Tests the engine settings object built over a started runtime in a temporary install. The tests
 * cover the values set on creation, how each setter clamps or refuses input, how the attachments
 * folder is made and recorded in ConfWhatsEngine.ini, and Assign. Each test gets a fresh fixture.
 * Its notify lambda appends every (kind, value) notice to a list, so a test can count the notices
 * each write causes.
 */
#include "relay/engine/TCEFConfig.h"
#include "relay/engine/TWhatsEngineConfig.h"

#include "ManualClock.h"
#include "RuntimeTestSupport.h"
#include "TempInstall.h"

#include "common/platform/IniFile.h"
#include "common/platform/UserError.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The section and two keys read back from ConfWhatsEngine.ini to check what the settings object
// stored.
const QString kPathDefines = u"Path Defines"_qs;
const QString kAuto = u"Auto Receiver attached"_qs;
const QString kAutoPath = u"Auto Receiver attached Path"_qs;

class EngineConfigTest : public ::testing::Test {
protected:
    // The runtime must be started before any settings object is built on it. A failed start is
    // reported, but the fixture is still built.
    EngineConfigTest() { EXPECT_TRUE(runtime.StartMainProcess()); }

    QString iniValue(const QString& key) const {
        return IniFile::read(install.path(u"ConfWhatsEngine.ini"_qs), kPathDefines, key);
    }

    EnvironmentGuard environment;
    TempInstall install;
    ManualClock clock;
    // Declared after install and clock because it is built from both, and members are initialised
    // in declaration order.
    TCEFConfig runtime{clock, install.path(u"Parlomat.exe"_qs)};
    QList<std::pair<TTypeHeader, QString>> notices;
    TConfigNotification notify = [this](TTypeHeader kind, const QString& value) {
        notices.append({kind, value});
    };
};

TEST_F(EngineConfigTest, CreationSetsTheRunningValuesMakesTheAttachmentsFolderAndDropsTheStoredScript) {
    install.writeFile(u"wapi.js"_qs, "old script");

    TWhatsEngineConfig config(runtime, notify);

    EXPECT_EQ(config.AutoDelay(), 1000);
    EXPECT_FALSE(config.AutoDelete());
    EXPECT_EQ(config.LowBatteryIs(), 30);
    EXPECT_EQ(config.SecondsMonitor(), 3);
    EXPECT_FALSE(config.ProcessGroupMessages());
    EXPECT_EQ(config.Zoom(), -1);
    EXPECT_TRUE(config.ReceiveAttachmentAuto());
    const QString attachments = install.folder() + u"WhatsEngineAnexos/"_qs;
    EXPECT_EQ(config.ReceiveAttachmentPath(), attachments);
    EXPECT_TRUE(QFileInfo(attachments).isDir());
    // The stored flag for "on" is "-1". The recorded path is the install folder itself, not its
    // WhatsEngineAnexos subfolder.
    EXPECT_EQ(iniValue(kAuto), u"-1"_qs);
    EXPECT_EQ(iniValue(kAutoPath), install.folder());
    EXPECT_FALSE(QFileInfo::exists(install.path(u"wapi.js"_qs)));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(EngineConfigTest, ZoomStaysBetweenZeroAndMinusFiveAndEveryWriteNotifiesTheEngine) {
    TWhatsEngineConfig config(runtime, notify);
    // Positive values are negated and everything is clamped to -5..0. For example, 7 becomes -7
    // and then -5, 3 becomes -3, and -9 becomes -5.
    const std::pair<int, int> cases[] = {{3, -3}, {-9, -5}, {0, 0}, {-2, -2}, {7, -5}, {-5, -5}, {-2, -2}};
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        notices.clear();
        config.setZoom(given);
        EXPECT_EQ(config.Zoom(), stored);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_EQ(notices[0].first, TTypeHeader::Th_AlterConfig);
        EXPECT_EQ(notices[0].second, QString::number(stored));
    }

    // With an empty listener the setter must not fail. The value 4 is still negated to -4.
    config.setOnNotificationCenter({}); // without a listener the value is still taken
    config.setZoom(4);
    EXPECT_EQ(config.Zoom(), -4);
}

TEST_F(EngineConfigTest, LowBatteryLimitMustLieFrom5To90) {
    TWhatsEngineConfig config(runtime);
    const struct {
        int given;
        bool accepted;
    } cases[] = {{4, false}, {5, true}, {90, true}, {91, false}, {-1, false}, {50, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const int before = config.LowBatteryIs();
        // errorText gives the user error's text raised by the call, or an empty string when none
        // is raised.
        const QString error = errorText([&] { config.setLowBatteryIs(c.given); });
        EXPECT_EQ(error, c.accepted ? QString() : u"O valor deve estar entre 5 e 90"_qs);
        EXPECT_EQ(config.LowBatteryIs(), c.accepted ? c.given : before);
    }
}

TEST_F(EngineConfigTest, AMonitorPeriodOfZeroOrLessBecomesThreeSeconds) {
    TWhatsEngineConfig config(runtime);
    // Zero and negative periods fall back to 3 seconds, while 1 is kept as given.
    const std::pair<int, int> cases[] = {{10, 10}, {0, 3}, {-4, 3}, {1, 1}};
    for (const auto& [given, stored] : cases) {
        config.setSecondsMonitor(given);
        EXPECT_EQ(config.SecondsMonitor(), stored) << given;
    }
}

TEST_F(EngineConfigTest, TheAttachmentsFolderIsMadeBelowTheGivenFolderAndRecorded) {
    TWhatsEngineConfig config(runtime);
    const QString own = install.folder() + u"recebidos"_qs;

    config.setReceiveAttachmentPath(own);
    // The effective path is the given folder plus "/WhatsEngineAnexos/", while the ini records the
    // folder exactly as given.
    EXPECT_EQ(config.ReceiveAttachmentPath(), own + u"/WhatsEngineAnexos/"_qs);
    EXPECT_TRUE(QFileInfo(own + u"/WhatsEngineAnexos"_qs).isDir());
    EXPECT_EQ(iniValue(kAutoPath), own);

    config.setReceiveAttachmentPath(u"relative"_qs);
    // A relative folder is resolved against the install folder for the effective path.
    EXPECT_EQ(config.ReceiveAttachmentPath(), install.folder() + u"relative/WhatsEngineAnexos/"_qs);

    // A folder below a plain file cannot be made: the old folder stays.
    install.writeFile(u"plain"_qs, "x");
    const QString blocked = install.folder() + u"plain/"_qs;
    // The error names the full folder that could not be made. The effective path and the ini keep
    // the previous relative setting.
    EXPECT_EQ(errorText([&] { config.setReceiveAttachmentPath(blocked); }),
              u"Erro ao criar diretório em "_qs + blocked + u"WhatsEngineAnexos/"_qs);
    EXPECT_EQ(config.ReceiveAttachmentPath(), install.folder() + u"relative/WhatsEngineAnexos/"_qs);
    EXPECT_EQ(iniValue(kAutoPath), u"relative"_qs);

    // No folder means none, not one at the root of the file system.
    const bool atRootBefore = QFileInfo::exists(u"/WhatsEngineAnexos"_qs);
    // An empty folder leaves the effective path empty, and the file system root is left untouched.
    config.setReceiveAttachmentPath(QString());
    EXPECT_TRUE(config.ReceiveAttachmentPath().isEmpty());
    EXPECT_EQ(QFileInfo::exists(u"/WhatsEngineAnexos"_qs), atRootBefore);
}

TEST_F(EngineConfigTest, SwitchingAutomaticReceiptOnWithoutAFolderUsesTheProgramFolder) {
    TWhatsEngineConfig config(runtime);
    config.setReceiveAttachmentAuto(false);
    EXPECT_EQ(iniValue(kAuto), u"0"_qs);

    // After the path is cleared, turning automatic receipt on falls back to the install folder.
    config.setReceiveAttachmentPath(QString());
    config.setReceiveAttachmentAuto(true);
    EXPECT_EQ(iniValue(kAuto), u"-1"_qs);
    EXPECT_EQ(config.ReceiveAttachmentPath(), install.folder() + u"WhatsEngineAnexos/"_qs);
}

TEST_F(EngineConfigTest, AssignTakesOverTheValuesWithoutNestingTheAttachmentsFolder) {
    TWhatsEngineConfig source(runtime);
    source.setAutoDelay(2500);
    source.setLowBatteryIs(20);
    source.setZoom(-2);
    source.setProcessGroupMessages(true);
    source.setReceiveAttachmentPath(install.folder() + u"elsewhere"_qs);

    TWhatsEngineConfig target(runtime, notify);
    target.Assign(source);
    EXPECT_EQ(target.AutoDelay(), 2500);
    EXPECT_EQ(target.LowBatteryIs(), 20);
    EXPECT_EQ(target.Zoom(), -2);
    EXPECT_TRUE(target.ProcessGroupMessages());
    EXPECT_EQ(target.ReceiveAttachmentPath(), source.ReceiveAttachmentPath());
    // Assign takes over several values, yet the target's listener hears exactly one notice. The
    // copied path is not nested below a second WhatsEngineAnexos.
    EXPECT_EQ(notices.size(), 1);
}

} // namespace
