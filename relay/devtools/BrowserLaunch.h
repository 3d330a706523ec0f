#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// How the relay starts its browser: which program, with which profile and cache folders, which
// identity, and the switches of our own (the README lists them with the reason for each). The
// browser is driven over its debugging pipe only; it opens no debugging port.
struct BrowserLaunch {
    // The Chromium of the system's package (on Linux /usr/lib/chromium/chromium).
    static QString defaultProgram();

    // From the relay's settings: "enderecos.ini" in `programFolder` (with its trailing "/") gives
    // the program ("Navegador"), a user agent that replaces the browser's own ("UserAgent") and
    // whether the browser shows its own window for diagnosis ("NavegadorJanela" = 1). The folders
    // are the runtime's "User Data" and "cache" folders; `runtimeSwitches` are the runtime
    // settings' own switches (GPU, disabled features, logging).
    static BrowserLaunch fromSettings(const QString& programFolder, const QString& userDataDir,
                                      const QString& cacheDir, const QStringList& runtimeSwitches = {});

    QString program = defaultProgram();
    QString userDataDir;
    QString cacheDir;
    // The user agent given at launch (so workers carry it too); empty leaves the browser's own.
    QString userAgent;
    // A window of its own instead of running headless (diagnosis).
    bool headful = false;
    // The sandbox cannot run for the super-user; fromSettings() sets this there only.
    bool noSandbox = false;
    QSize windowSize{1000, 605};
    // More switches; their "--disable-features" lists are joined with ours.
    QStringList extraArguments;
    // The browser's own output goes to this file; empty discards it.
    QString outputFile;

    // The whole argument list, in order.
    QStringList arguments() const;

    // Whether the relay of another computer has let its lease on the installation lapse, so that a
    // profile lock of that computer's browser may go; unset, such a lock always stays.
    std::function<bool(const QString& computer)> leaseLapsed;

    // A browser that was killed leaves its profile lock behind ("SingletonLock", "SingletonSocket",
    // "SingletonCookie" in the profile folder), which can stop the next start. Removes that lock
    // once its holder is gone: on this computer, no live browser of its process id; on another,
    // a lapsed lease (leaseLapsed). True when something was removed.
    bool removeStaleProfileLock() const;
};
