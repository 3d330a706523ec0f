#pragma once

#include "relay/engine/ConsoleLogWriter.h"
#include "relay/engine/EngineTypes.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Clock;
class QObject;

// The browser runtime of the relay and the engine's settings file "ConfWhatsEngine.ini" beside the
// program. One object per program, made before the application object: StartMainProcess() reads
// the settings and prepares the folders of the one browser profile; the console starts the
// browser with those folders and chromiumSwitches(). It also keeps the stamp that decides when the injected
// script is fetched again, the engine-wide error flag and the console log.
//
// Errors that stop the start (a configured folder that does not exist, a folder change after the
// start) are raised as UserError with the user's text.
class TCEFConfig {
public:
    // The folders and switches handed to the runtime. Empty folders leave the choice to the
    // browser's own installation.
    struct RuntimeSettings {
        bool enableGPU = true;
        QString disableFeatures;
        QString frameworkDirPath;
        QString resourcesDirPath;
        QString localesDirPath;
        QString cache;
        QString userDataPath;
        QString logFile;
        bool logSeverityInfo = false;
    };

    // For the running program.
    explicit TCEFConfig(Clock& clock);
    // For the program file `programFile` (its folder holds the settings file and the browser data).
    TCEFConfig(Clock& clock, const QString& programFile);
    ~TCEFConfig();
    TCEFConfig(const TCEFConfig&) = delete;
    TCEFConfig& operator=(const TCEFConfig&) = delete;

    // Reads and records the settings and prepares the runtime. True once the runtime is ready;
    // false when it cannot start (its helper program or resources are missing, its folders cannot
    // be made). Raises UserError for a configured folder that does not exist.
    bool StartMainProcess();
    // Whether StartMainProcess() has made the runtime ready.
    bool Initialized() const { return m_initialized; }

    // Reads the settings into the properties and sets the runtime's default folders. Before
    // StartMainProcess() only the runtime's defaults are set.
    void SetDefault();

    // Writes `PValue` under `PSection`/`PKey` only when the key is missing or holds another value
    // (compared without regard to case); a write sets Falterdo(). Nothing before StartMainProcess().
    void UpdateIniFile(const QString& PSection, const QString& PKey, const QString& PValue);
    // Renews the script stamp "Ultima interação" with the current time.
    void UpdateDateIniFile();
    // True when more than 50 whole minutes lie between the script stamp and now.
    bool PathJsOverdue() const;

    void SetError() { m_errorInt = true; }
    bool ErrorInt() const { return m_errorInt; }

    // A console that gives up on its browser (it did not start, or could not be brought back)
    // says why through browserCannotStart(); the program ends on it.
    std::function<void(const QString& why)> onBrowserCannotStart;
    void browserCannotStart(const QString& why) const {
        if (onBrowserCannotStart)
            onBrowserCannotStart(why);
    }
    bool Falterdo() const { return m_falterdo; }

    QString programFile() const { return m_programFile; }
    // With its trailing "/".
    QString programFolder() const { return m_programFolder; }
    // The settings file; empty before StartMainProcess().
    QString IniFIle() const { return m_iniFile; }
    QString PathJs() const { return m_pathJs; }
    QDateTime PathJsUpdate() const { return m_pathJsUpdate; }

    // Runtime folders as read from the settings; empty means the runtime's own choice. A relative
    // name counts from the program's folder. Setting a new value (compared without regard to case)
    // raises "Não é possível realizar essa operação após a inicialização do componente" once the
    // runtime is ready, and "O caminho <folder> é inválido" when the folder part of the value
    // does not exist; PathCache creates its folder part first.
    QString PathFrameworkDirPath() const { return m_pathFramework; }
    void setPathFrameworkDirPath(const QString& value);
    QString PathResourcesDirPath() const { return m_pathResources; }
    void setPathResourcesDirPath(const QString& value);
    QString PathLocalesDirPath() const { return m_pathLocales; }
    void setPathLocalesDirPath(const QString& value);
    QString PathCache() const { return m_pathCache; }
    void setPathCache(const QString& value);
    QString PathUserDataPath() const { return m_pathUserData; }
    void setPathUserDataPath(const QString& value);
    QString PathLogFile() const { return m_pathLogFile; }
    void setPathLogFile(const QString& value);

    // The relay's folder for temporary work, "Temporarios/relay-<computer>/" in the program folder
    // (with its trailing "/"): open to the relay's own user alone. Each entry is named after its
    // kind and the process that made it (tempEntryName()); what a process that is gone left there
    // is removed when the runtime starts. Empty before the start, or when it cannot be made.
    QString tempFolder() const { return m_tempFolder; }
    // "<kind>-<this process's id>-XXXXXX", a template for QTemporaryDir and QTemporaryFile.
    static QString tempEntryName(const QString& kind);
    // The process id in an entry's name, 0 when it names none.
    static qint64 tempEntryOwner(const QString& name);

    // Folder of the console log, with its trailing "/". A value keeps only its folder part (the
    // text up to its last "/"), which is created; empty turns the log off.
    QString LogConsole() const { return m_logConsole; }
    void setLogConsole(const QString& value);
    bool LogConsoleActive() const { return m_logConsoleActive; }
    void setLogConsoleActive(bool value);

    bool SetEnableGPU() const { return m_enableGPU; }
    void setSetEnableGPU(bool value) { m_enableGPU = value; }
    QString SetDisableFeatures() const { return m_disableFeatures; }
    void setSetDisableFeatures(const QString& value) { m_disableFeatures = value; }
    bool SetLogSeverity() const { return m_logSeverity; }
    void setSetLogSeverity(bool value) { m_logSeverity = value; }

    // Appends a console line to the console log when it is active; see ConsoleLogWriter.
    void WriteConsoleLog(const QString& text, const QString& label) const;

    // The console registers its browser here. The form is the browser's first ancestor that is a
    // top-level window; the engine is that form's parent when it is an engine component.
    void setChromium(QObject* browser);
    QObject* Chromium() const { return m_chromium; }
    QObject* ChromiumForm() const { return m_chromiumForm; }
    QObject* Inject() const { return m_inject; }

    const RuntimeSettings& runtime() const { return m_runtime; }
    // The Chromium switches that carry the runtime settings.
    QStringList chromiumSwitches() const;

    static QString profileName() { return QStringLiteral("WhatsEngine"); }

    // The versions of the browser runtime that the settings file records; the browser side knows
    // them (BrowserRuntime.h). Set before StartMainProcess().
    struct RuntimeVersions {
        QString runtime;
        QString chromium;
    };
    void setRuntimeVersions(const RuntimeVersions& versions) { m_versions = versions; }

    static QString WhatsEngineVersion() { return kWhatsEngineVersion.toString(); }
    static QString iniFileName() { return QStringLiteral("ConfWhatsEngine.ini"); }
    // The stamp's text when none was ever written.
    static QString stampDefault() { return QStringLiteral("01/01/1500 05:00:00"); }
    // "dd/mm/yy hh:nn:ss" as a Qt date-time format.
    static QString stampFormat() { return QStringLiteral("dd/MM/yy HH:mm:ss"); }

private:
    enum class PathKind { Framework, Resources, Locales, Cache, UserData, LogFile };

    void setPath(PathKind kind, const QString& value);
    QString& pathField(PathKind kind);
    QString fromProgramFolder(const QString& value) const;
    QDateTime readStamp(const QString& text) const;
    void applyToRuntime();
    void recordInIni();
    void writeDirect(const QString& section, const QString& key, const QString& value) const;
    bool startRuntime();
    void prepareTempFolder();

    Clock& m_clock;
    ConsoleLogWriter m_log;
    QString m_programFile;
    QString m_programFolder;
    QString m_iniFile;
    QString m_tempFolder;
    bool m_notStarted = true;
    bool m_initialized = false;
    bool m_falterdo = false;
    bool m_errorInt = false;

    QString m_pathFramework;
    QString m_pathResources;
    QString m_pathLocales;
    QString m_pathCache;
    QString m_pathUserData;
    QString m_pathLogFile;
    QString m_pathJs;
    QDateTime m_pathJsUpdate;
    QString m_logConsole;
    bool m_logConsoleActive = false;
    bool m_enableGPU = true;
    QString m_disableFeatures;
    bool m_logSeverity = false;

    RuntimeSettings m_runtime;
    RuntimeVersions m_versions;

    QPointer<QObject> m_chromium;
    QPointer<QObject> m_chromiumForm;
    QPointer<QObject> m_inject;
};
