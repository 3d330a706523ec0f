#pragma once

#include "relay/engine/EngineTypes.h"

#include <QString>
#include <QStringList>

#include <functional>

class Prompt;

// The version header of a script: its own version and the lowest engine and browser-runtime versions
// it works with.
struct TWhatsEngineJSDefine {
    QString Version_JS;
    QString Version_EngineMin;
    QString Version_CEF4Min;
};

// What the script holder needs from the browser runtime configuration: where the stored script
// lives, whether it is stale, the freshness stamp and the engine-wide error flag.
class TWhatsEngineJSRuntime {
public:
    virtual ~TWhatsEngineJSRuntime() = default;

    // The stored "wapi.js" beside the program.
    virtual QString PathJs() const = 0;
    // True when the last load is more than fifty minutes old.
    virtual bool PathJsOverdue() const = 0;
    // Renews the freshness stamp.
    virtual void UpdateDateIniFile() = 0;
    // Disables the engine for the rest of the run.
    virtual void SetError() = 0;
    virtual bool ErrorInt() const = 0;
};

// Holds the script that the console injects into WhatsApp Web: fetches it from the supplier's
// address (enderecos.ini, ScriptWAPI) or reads the stored copy, checks that it fits this engine, and
// keeps the stored copy in step.
class TWhatsEngineJS {
public:
    // A held script has at least this many lines; fewer means no usable script.
    static constexpr int kMinLines = 1400;
    // A script is a few hundred kilobytes; this bounds what a download or the stored file may take.
    static constexpr qint64 kMaxScriptBytes = 16LL * 1024 * 1024;

    static QString EngineVersion() { return kWhatsEngineVersion.toString(); }
    // The browser-runtime version that scripts' minimum runtime versions are measured against.
    static QString RuntimeLibraryVersion() { return QStringLiteral("78.3.0"); }
    static QString StagingFileName() { return QStringLiteral("GetWhatsEngine.tmp"); }

    // `programFolder` (with its trailing "/") holds enderecos.ini. Nothing is loaded yet: the owner
    // calls UpdateNow once right after creating the holder, before it sets the event handlers, so
    // that the first load raises no event and shows no version message.
    TWhatsEngineJS(TWhatsEngineJSRuntime& runtime, Prompt& prompt, const QString& programFolder);
    // Removes the staging copy.
    ~TWhatsEngineJS();

    TWhatsEngineJS(const TWhatsEngineJS&) = delete;
    TWhatsEngineJS& operator=(const TWhatsEngineJS&) = delete;

    // Refreshes the held script: the stored file while it is fresh (or when AutoUpdate is off), else
    // the network with the stored file as the fallback. True when a load succeeded; Ready is set
    // from the held script afterwards in every case.
    bool UpdateNow();

    // Deletes the staging copy from the staging folder.
    void DelFileTemp();

    // Checks `lines` as a script of this engine; on success InjectJSDefine describes it. A script
    // that asks for a newer engine or runtime disables the engine for the run (with a message box
    // when OnErrorInternal is set).
    bool ValidateScript(const QStringList& lines);

    // True when `actual` is at least `minimum`. Both are read as dot (or comma) separated parts,
    // each counted as exactly three digits ("4" as 400, "12" as 120, "5615" as 561); an unreadable
    // version counts as 0.
    static bool IsVersionAtLeast(const QString& minimum, const QString& actual);

    // Reads the version header from the first two lines of a script (each after its two leading
    // comment characters). False, leaving `define` untouched, when a column is missing or no value
    // line exists.
    static bool ReadVersionHeader(const QString& line1, const QString& line2, TWhatsEngineJSDefine& define);

    const QString& JSURL() const { return m_jsUrl; }
    const QStringList& JSScript() const { return m_script; }
    bool Ready() const { return m_ready; }
    const TWhatsEngineJSDefine& InjectJSDefine() const { return m_define; }
    // Version_JS of the held script; empty while no valid script is held.
    const QString& JSVersion() const { return m_jsVersion; }

    // Where the staging copy of a download is written; the user's own temporary folder by default.
    void setStagingFolder(const QString& folder) { m_stagingFolder = folder; }
    QString StagingPath() const;

    bool AutoUpdate = true;
    // Time limit of one download, in seconds; below 1 counts as 1.
    int AutoUpdateTimeOut = 10;
    // Read by the console: longer browser start-up wait, battery reports dropped.
    bool MultiDevice = false;

    // Raised after every successful load.
    std::function<void()> OnUpdateJS;
    // Only its presence matters here: when set, version mismatches are also shown in message boxes.
    std::function<void(const QString& PError, const QString& PInfoAdc)> OnErrorInternal;

private:
    enum class Source { StoredFile, Network };

    bool LoadScript(Source source);
    QString DownloadScript();
    void showVersionMismatch(const QString& text);

    TWhatsEngineJSRuntime& m_runtime;
    Prompt& m_prompt;
    QString m_programFolder;
    QString m_jsUrl;
    QString m_authorities;
    QString m_siteAddress;
    QString m_stagingFolder;
    QStringList m_script;
    TWhatsEngineJSDefine m_define;
    QString m_jsVersion;
    bool m_ready = false;
};
