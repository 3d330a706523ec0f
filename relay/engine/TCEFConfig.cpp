/*
 * Reads the engine's settings from an ini file beside the program, settles the browser's folders
 * and switches from them, and writes the effective values back. StartMainProcess runs the whole
 * sequence once: it locates the ini and reads the last-run stamp, SetDefault loads the settings,
 * applyToRuntime lays configured paths over built-in defaults, recordInIni records the result, and
 * startRuntime makes the browser and temporary folders. The path setters resolve values against
 * the program folder, check their folder, and refuse changes once m_initialized is set.
 * UpdateIniFile writes only changed values and marks m_falterdo, which makes the start renew its
 * stamp.
 */
#include "relay/engine/TCEFConfig.h"

#include "relay/engine/EngineLog.h"
#include "relay/engine/TCEFConfigPlatform.h"

#include "common/platform/Addresses.h"
#include "common/platform/Clock.h"
#include "common/platform/IniFile.h"
#include "common/platform/SystemNames.h"
#include "common/platform/UserError.h"
#include "common/process/ProcessTable.h"
#include "common/text/ShortDate.h"
#include "common/text/TextRoutines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QString sectionInformacao() {
    return QStringLiteral("Informacao");
}
QString sectionPathDefines() {
    return QStringLiteral("Path Defines");
}
QString sectionComp() {
    return QStringLiteral("WhatsEngine Comp");
}
QString stampKey() {
    return QStringLiteral("Ultima interação");
}

// Ini booleans are stored as "1" and "0", which readBool reads back as nonzero and zero.
QString boolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// A whole number other than zero is true; a missing or unreadable value gives `fallback`.
bool readBool(const QStringList& lines, const QString& section, const QString& key, bool fallback) {
    bool ok = false;
    // For example "2" gives true, "0" gives false, and "yes" fails toInt, so the fallback is kept.
    const int value = IniFile::valueIn(lines, section, key).toInt(&ok);
    return ok ? value != 0 : fallback;
}

// The text up to and including its last "/".
QString folderPart(const QString& path) {
    // "dir/sub/relay.exe" gives "dir/sub/"; a path without any "/" makes lastIndexOf return -1, so
    // left(0) is empty.
    return path.left(path.lastIndexOf(u'/') + 1);
}

// Top-level windows, widgets or not: a window whose parent is no window of its kind.
bool isTopLevelWindow(const QObject* object) {
    // A widget counts when it has no parent or its parent is not a widget, for example a form
    // owned by a plain QObject; QWindow objects follow the same rule among themselves.
    if (object->isWidgetType())
        return !object->parent() || !object->parent()->isWidgetType();
    if (object->isWindowType())
        return !object->parent() || !object->parent()->isWindowType();
    return false;
}

// A computer's name as a folder name: letters, digits, "-" and "_" only.
QString folderNameOf(const QString& computer) {
    QString name;
    // "Office PC.lan" becomes "Office_PC_lan": characters are replaced, never dropped, so the
    // length stays the same.
    for (const QChar c : computer)
        name += c.isLetterOrNumber() || c == u'-' || c == u'_' ? c : u'_';
    return name;
}

} // namespace

TCEFConfig::TCEFConfig(Clock& clock)
    : TCEFConfig(clock, TCEFConfigPlatform::runningProgramFile()) {}

TCEFConfig::TCEFConfig(Clock& clock, const QString& programFile)
    : m_clock(clock)
    , m_log(clock)
    , m_programFile(programFile)
    , m_programFolder(folderPart(programFile))
    , m_pathJsUpdate(QDate(1500, 1, 1), QTime(0, 0)) {
    // The runtime folder defaults are always set here; the ini part of SetDefault runs only when
    // m_notStarted is clear, which StartMainProcess ensures before its own call.
    SetDefault();
}

TCEFConfig::~TCEFConfig() = default;

bool TCEFConfig::StartMainProcess() {
    // A second call after a successful start does nothing; after a failed startRuntime
    // m_initialized is still false, so the whole sequence runs again.
    if (m_initialized)
        return true;
    // Cleared before anything touches the ini, because SetDefault and UpdateIniFile skip all ini
    // work while it is set.
    m_notStarted = false;
    m_iniFile = m_programFolder + iniFileName();

    // A missing or empty stamp falls back to stampDefault(); text that readStamp cannot parse
    // yields its fixed fallback moment, which PathJsOverdue treats as long past.
    QString stamp = IniFile::read(m_iniFile, sectionComp(), stampKey());
    if (stamp.isEmpty())
        stamp = stampDefault();
    m_pathJsUpdate = readStamp(stamp);

    m_pathJs = m_programFolder + u"wapi.js"_qs;
    m_errorInt = false;

    // Order matters: SetDefault needs m_iniFile from above, applyToRuntime lays what it read over
    // the defaults, and recordInIni writes the effective values. SetDefault may throw UserError
    // when an ini path names a folder that does not exist, ending the start before any folder is
    // made.
    SetDefault();
    applyToRuntime();
    recordInIni();
    if (m_falterdo)
        UpdateDateIniFile();
    return startRuntime();
}

void TCEFConfig::SetDefault() {
    if (!m_notStarted) {
        writeDirect(sectionInformacao(), u"Aplicativo vinculado"_qs, m_programFile);
        writeDirect(sectionInformacao(), u"Valor True"_qs, boolText(true));
        writeDirect(sectionInformacao(), u"Valor False"_qs, boolText(false));

        m_disableFeatures = u"NetworkService,OutOfBlinkCors"_qs;

        const QStringList lines = IniFile::readLines(m_iniFile);
        m_enableGPU = readBool(lines, sectionPathDefines(), u"GPU"_qs, true);
        m_logSeverity = readBool(lines, sectionPathDefines(), u"Log Severity"_qs, false);
        // This runs before setLogConsole, so the log folder may not exist yet; setLogConsole
        // creates it below.
        setLogConsoleActive(readBool(lines, sectionPathDefines(), u"Log Console Active"_qs, false));
        setPathFrameworkDirPath(IniFile::valueIn(lines, sectionPathDefines(), u"FrameWork"_qs));
        setPathResourcesDirPath(IniFile::valueIn(lines, sectionPathDefines(), u"Binary"_qs));
        setPathLocalesDirPath(IniFile::valueIn(lines, sectionPathDefines(), u"Locales"_qs));
        setPathCache(IniFile::valueIn(lines, sectionPathDefines(), u"Cache"_qs));
        setPathUserDataPath(IniFile::valueIn(lines, sectionPathDefines(), u"Data User"_qs));
        setPathLogFile(IniFile::valueIn(lines, sectionPathDefines(), u"Log File"_qs));
        setLogConsole(IniFile::valueIn(lines, sectionPathDefines(), u"Log Console"_qs));
        // An empty "Log Console" entry falls back to a folder beside the program, so console
        // logging has a target whenever it is switched on.
        if (m_logConsole.isEmpty())
            setLogConsole(m_programFolder + u"LogWhatsEngine/"_qs);
    }

    // The browser is installed with the system, not beside the program, so its framework,
    // resources and locales are its own; the browser data stays beside the program.
    m_runtime.frameworkDirPath.clear();
    m_runtime.resourcesDirPath.clear();
    m_runtime.localesDirPath.clear();
    m_runtime.logFile.clear();
    // These are only defaults: applyToRuntime replaces each one with the configured path when one
    // was read.
    m_runtime.cache = m_programFolder + u"cache"_qs;
    m_runtime.userDataPath = m_programFolder + u"User Data"_qs;
}

void TCEFConfig::UpdateIniFile(const QString& PSection, const QString& PKey, const QString& PValue) {
    // Nothing is written before StartMainProcess has set m_iniFile and cleared m_notStarted.
    if (m_notStarted)
        return;
    const QStringList lines = IniFile::readLines(m_iniFile);
    // A missing key is written even when the value is empty; an existing key whose value differs
    // only in case counts as unchanged and does not set m_falterdo.
    if (IniFile::hasKeyIn(lines, PSection, PKey) &&
        IniFile::valueIn(lines, PSection, PKey).compare(PValue, Qt::CaseInsensitive) == 0)
        return;
    writeDirect(PSection, PKey, PValue);
    // Tells StartMainProcess that a recorded value changed, so the stamp is renewed.
    m_falterdo = true;
}

void TCEFConfig::UpdateDateIniFile() {
    // Going through UpdateIniFile means the new stamp itself differs from the stored one and sets
    // m_falterdo again.
    m_pathJsUpdate = m_clock.now();
    UpdateIniFile(sectionComp(), stampKey(), m_pathJsUpdate.toString(stampFormat()));
}

bool TCEFConfig::PathJsOverdue() const {
    // Integer division drops the remainder: 50 minutes 59 seconds gives 50, so not overdue, while
    // 51 minutes gives true. qAbs makes a stamp lying in the future count the same way.
    const qint64 minutes = qAbs(m_pathJsUpdate.msecsTo(m_clock.now())) / 60000;
    return minutes > 50;
}

void TCEFConfig::setPathFrameworkDirPath(const QString& value) {
    setPath(PathKind::Framework, value);
}
void TCEFConfig::setPathResourcesDirPath(const QString& value) {
    setPath(PathKind::Resources, value);
}
void TCEFConfig::setPathLocalesDirPath(const QString& value) {
    setPath(PathKind::Locales, value);
}
void TCEFConfig::setPathCache(const QString& value) {
    setPath(PathKind::Cache, value);
}
void TCEFConfig::setPathUserDataPath(const QString& value) {
    setPath(PathKind::UserData, value);
}
void TCEFConfig::setPathLogFile(const QString& value) {
    setPath(PathKind::LogFile, value);
}

QString& TCEFConfig::pathField(PathKind kind) {
    switch (kind) {
    case PathKind::Framework:
        return m_pathFramework;
    case PathKind::Resources:
        return m_pathResources;
    case PathKind::Locales:
        return m_pathLocales;
    case PathKind::Cache:
        return m_pathCache;
    case PathKind::UserData:
        return m_pathUserData;
    case PathKind::LogFile:
        // LogFile, and any value outside the enumeration, fall through to m_pathLogFile.
        break;
    }
    return m_pathLogFile;
}

// The stored value stays as it was whenever the new one is refused, so a refused change after the
// start leaves the runtime's folders consistent with what it runs with.
void TCEFConfig::setPath(PathKind kind, const QString& value) {
    QString& stored = pathField(kind);
    const QString wanted = fromProgramFolder(value);
    // The comparison uses the resolved value and ignores case, so setting the stored path again,
    // even after the start, neither throws nor changes anything.
    if (wanted.compare(stored, Qt::CaseInsensitive) == 0)
        return;
    if (m_initialized)
        throw UserError(u"Não é possível realizar essa operação após a inicialização do componente"_qs);
    if (wanted.isEmpty()) {
        stored.clear();
        return;
    }
    // Only the part up to the last "/" is checked: "Data User" with program folder "dir/" resolves
    // to "dir/Data User", and it is "dir/" that must exist, not the target itself. For Cache that
    // parent is created first.
    const QString folder = folderPart(wanted);
    if (kind == PathKind::Cache)
        QDir().mkpath(folder);
    if (!QFileInfo(folder).isDir())
        throw UserError(u"O caminho %1 é inválido"_qs.arg(folder));
    stored = wanted;
}

// The program may be started from any working folder, so relative names count from its own.
QString TCEFConfig::fromProgramFolder(const QString& value) const {
    // "logs/x" with program folder "dir/" becomes "dir/logs/x"; an empty value stays empty so the
    // caller can clear the field.
    if (value.isEmpty() || QDir::isAbsolutePath(value))
        return value;
    return m_programFolder + value;
}

void TCEFConfig::setLogConsole(const QString& value) {
    if (value.isEmpty()) {
        m_logConsole.clear();
        return;
    }
    // A value not ending in "/" loses its last component: "logs/console.txt" becomes the program
    // folder plus "logs/". The result of mkpath is not checked.
    m_logConsole = folderPart(fromProgramFolder(value));
    QDir().mkpath(m_logConsole);
}

void TCEFConfig::setLogConsoleActive(bool value) {
    m_logConsoleActive = value;
    if (value && !m_logConsole.isEmpty())
        QDir().mkpath(m_logConsole);
}

void TCEFConfig::WriteConsoleLog(const QString& text, const QString& label) const {
    // Logging needs both the switch and a folder; m_log does the writing.
    if (!m_logConsoleActive || m_logConsole.isEmpty())
        return;
    m_log.write(m_logConsole, text, label);
}

void TCEFConfig::setChromium(QObject* browser) {
    // The same browser keeps its form and inject links without a new walk.
    if (browser == m_chromium)
        return;
    m_chromium = browser;
    m_chromiumForm = nullptr;
    m_inject = nullptr;
    // The walk goes up from the browser's parent and stops at the first top-level window; a null
    // browser, or one with no such ancestor, leaves both links null.
    for (QObject* owner = browser ? browser->parent() : nullptr; owner; owner = owner->parent()) {
        if (!isTopLevelWindow(owner))
            continue;
        m_chromiumForm = owner;
        // m_inject is set only when the window's direct parent is a TWhatsEngine; no further
        // ancestors are searched.
        if (owner->parent() && owner->parent()->inherits("TWhatsEngine"))
            m_inject = owner->parent();
        break;
    }
}

QStringList TCEFConfig::chromiumSwitches() const {
    // With GPU off, the features SetDefault sets and no logging, the result is "--disable-gpu" and
    // "--disable-features=NetworkService,OutOfBlinkCors".
    QStringList switches;
    if (!m_runtime.enableGPU)
        switches << u"--disable-gpu"_qs;
    if (!m_runtime.disableFeatures.isEmpty())
        switches << u"--disable-features="_qs + m_runtime.disableFeatures;
    if (m_runtime.logSeverityInfo)
        switches << u"--enable-logging"_qs << u"--log-level=0"_qs;
    if (!m_runtime.logFile.isEmpty()) {
        // A switch with a blank would not survive being written out as one command line.
        if (m_runtime.logFile.contains(u' '))
            qCWarning(lcEngine) << "runtime log file ignored, its name holds a blank:" << m_runtime.logFile;
        else
            switches << u"--log-file="_qs + m_runtime.logFile;
    }
    return switches;
}

QDateTime TCEFConfig::readStamp(const QString& text) const {
    const QDateTime unreadable(QDate(1500, 1, 1), QTime(0, 0));
    const QString t = trimBlanks(text);
    // The text is split at its first blank: the part before it is the date, parsed by ShortDate
    // with the current year passed in, and the part after it is the time.
    const qsizetype blank = t.indexOf(u' ');
    const QDate date =
        ShortDate::parse(blank < 0 ? QStringView(t) : QStringView(t).left(blank), m_clock.today().year());
    if (!date.isValid())
        return unreadable;
    // Text without a blank gives midnight of the parsed date.
    QTime time(0, 0);
    if (blank >= 0) {
        const QString timeText = trimBlanks(QStringView(t).sliced(blank + 1));
        // Seconds are optional: "14:05" fails "H:m:s" and is then read by "H:m". A time that
        // neither format reads makes the whole stamp unreadable rather than falling back to
        // midnight.
        time = QTime::fromString(timeText, u"H:m:s"_qs);
        if (!time.isValid())
            time = QTime::fromString(timeText, u"H:m"_qs);
        if (!time.isValid())
            return unreadable;
    }
    return QDateTime(date, time);
}

void TCEFConfig::applyToRuntime() {
    m_runtime.enableGPU = m_enableGPU;
    m_runtime.disableFeatures = m_disableFeatures;
    // An empty configured value keeps the runtime default, so the cleared framework folders stay
    // cleared and the cache stays beside the program unless the ini names another path.
    const auto override = [](QString& runtimeValue, const QString& configured) {
        if (!configured.isEmpty())
            runtimeValue = configured;
    };
    override(m_runtime.frameworkDirPath, m_pathFramework);
    override(m_runtime.resourcesDirPath, m_pathResources);
    override(m_runtime.localesDirPath, m_pathLocales);
    override(m_runtime.cache, m_pathCache);
    override(m_runtime.userDataPath, m_pathUserData);
    override(m_runtime.logFile, m_pathLogFile);
    m_runtime.logSeverityInfo = m_logSeverity;
}

void TCEFConfig::recordInIni() {
    // Path entries go through UpdateIniFile, so only a changed value marks m_falterdo and renews
    // the stamp.
    UpdateIniFile(sectionPathDefines(), u"FrameWork"_qs, m_runtime.frameworkDirPath);
    UpdateIniFile(sectionPathDefines(), u"Binary"_qs, m_runtime.resourcesDirPath);
    UpdateIniFile(sectionPathDefines(), u"Locales"_qs, m_runtime.localesDirPath);
    UpdateIniFile(sectionPathDefines(), u"Cache"_qs, m_runtime.cache);
    UpdateIniFile(sectionPathDefines(), u"Data User"_qs, m_runtime.userDataPath);
    UpdateIniFile(sectionPathDefines(), u"Log File"_qs, m_runtime.logFile);
    UpdateIniFile(sectionPathDefines(), u"Log Console"_qs, m_logConsole);

    // The three switches are written every time without comparison, so they never mark m_falterdo.
    writeDirect(sectionPathDefines(), u"GPU"_qs, boolText(m_enableGPU));
    writeDirect(sectionPathDefines(), u"Log Severity"_qs, boolText(m_logSeverity));
    writeDirect(sectionPathDefines(), u"Log Console Active"_qs, boolText(m_logConsoleActive));

    UpdateIniFile(sectionComp(), u"WhatsEngine Versão"_qs, WhatsEngineVersion());
    UpdateIniFile(sectionComp(), u"Caminho JS"_qs, Addresses(m_programFolder).scriptWapi());
    UpdateIniFile(sectionComp(), u"CEF4 Versão"_qs, m_versions.runtime);
    UpdateIniFile(sectionComp(), u"CHROME Versão"_qs, m_versions.chromium);
    UpdateIniFile(sectionComp(), u"Dlls"_qs, u"chromium"_qs);
}

void TCEFConfig::writeDirect(const QString& section, const QString& key, const QString& value) const {
    // A failed write is only logged; the settings held in memory stay as they are.
    if (!IniFile::write(m_iniFile, section, key, value))
        qCWarning(lcEngine) << "cannot write" << section << key << "to" << m_iniFile;
}

bool TCEFConfig::startRuntime() {
    // The browser is a program of its own, started by the console with these folders and
    // chromiumSwitches(); here only its folders are made.
    for (const QString& folder : {m_runtime.cache, m_runtime.userDataPath}) {
        // On failure m_initialized stays false and no temporary folder is prepared, so
        // StartMainProcess returns false and may be called again.
        if (!QDir().mkpath(folder)) {
            qCWarning(lcEngine) << "cannot create the browser folder" << folder;
            return false;
        }
    }

    // A temporary folder that cannot be made does not fail the start; m_tempFolder is then empty.
    prepareTempFolder();
    m_initialized = true;
    return true;
}

void TCEFConfig::prepareTempFolder() {
    // One folder per computer: the installation may be shared, and another computer's relay may be
    // at work in its own.
    const QString folder =
        m_programFolder + u"Temporarios/relay-"_qs + folderNameOf(SystemNames::computerName()) + u'/';
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QDir().mkpath(m_programFolder + u"Temporarios"_qs);
    // mkdir applies these permissions only to a folder it creates, so setPermissions below sets
    // them again on one that already existed.
    QDir().mkdir(folder, ownerOnly);
    if (!QFileInfo(folder).isDir() || !QFile::setPermissions(folder, ownerOnly)) {
        qCWarning(lcEngine) << "no folder for temporary work:" << folder;
        m_tempFolder.clear();
        return;
    }
    m_tempFolder = folder;
    // What a relay killed during a send left behind holds a customer's document. A copy of the relay
    // that still runs on this computer keeps its own.
    QDir dir(folder);
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Entries named by tempEntryName carry their process id; an entry of another process that
        // is still running is kept.
        const qint64 owner = tempEntryOwner(entry.fileName());
        // An id of zero (a name not in that form), this process's own id, or a process no longer
        // running all lead to removal.
        if (owner > 0 && owner != QCoreApplication::applicationPid() && !ProcessFileName(owner).isEmpty())
            continue;
        // A link is removed as a link, so a link to a folder is not followed into and the folder
        // it points to is left alone.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            qCWarning(lcEngine) << "an earlier run's temporary file could not be removed:"
                                << entry.filePath();
    }
}

QString TCEFConfig::tempEntryName(const QString& kind) {
    // Kind "send" in process 4242 gives "send-4242-XXXXXX". A kind containing "-" would split into
    // more than three parts, and tempEntryOwner would then read no owner.
    return QStringLiteral("%1-%2-XXXXXX").arg(kind).arg(QCoreApplication::applicationPid());
}

qint64 TCEFConfig::tempEntryOwner(const QString& name) {
    const QStringList parts = name.split(u'-');
    bool ok = false;
    // Exactly three dash-separated parts are required: "send-4242-a1b2c3" gives 4242, while an
    // unreadable middle part gives 0.
    const qint64 pid = parts.size() == 3 ? parts[1].toLongLong(&ok) : 0;
    return ok ? pid : 0;
}
