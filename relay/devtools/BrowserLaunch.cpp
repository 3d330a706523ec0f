#include "relay/devtools/BrowserLaunch.h"

#include "common/platform/Addresses.h"
#include "common/platform/RelayStateFile.h"
#include "relay/devtools/BrowserPlatform.h"

namespace {

// Services of the browser that would call out on their own: none of them serves the relay.
const QStringList kDisabledFeatures{
    QStringLiteral("Translate"),
    QStringLiteral("MediaRouter"),
    QStringLiteral("OptimizationHints"),
    QStringLiteral("AutofillServerCommunication"),
    QStringLiteral("CertificateTransparencyComponentUpdater"),
    QStringLiteral("InterestFeedContentSuggestions"),
};

const QString kDisableFeatures = QStringLiteral("--disable-features=");

} // namespace

BrowserLaunch BrowserLaunch::fromSettings(const QString& programFolder, const QString& userDataDir,
                                          const QString& cacheDir, const QStringList& runtimeSwitches) {
    const Addresses addresses(programFolder);
    BrowserLaunch launch;
    const QString configured = addresses.navegador();
    launch.program = configured.isEmpty() ? defaultProgram() : configured;
    launch.userAgent = addresses.configuredUserAgent();
    launch.headful = addresses.navegadorJanela();
    launch.userDataDir = userDataDir;
    launch.cacheDir = cacheDir;
    launch.noSandbox = BrowserPlatform::runningAsRoot();
    launch.extraArguments = runtimeSwitches;
    // The relay starts its browser only once the lease is its own: it has seen another computer's
    // lease go three minutes without a rewrite, or ended, before it took it. So a lock of another
    // computer may go when the state file no longer names that computer's running relay.
    launch.leaseLapsed = [stateFile =
                              QString(programFolder + RelayStateFile::fileName())](const QString& computer) {
        using Kind = RelayStateFile::ReadResult::Kind;
        const RelayStateFile::ReadResult read = RelayStateFile::read(stateFile);
        if (read.kind != Kind::Read)
            return read.kind == Kind::Missing; // a file that does not read tells nothing
        return !RelayStateFile::holdsLease(read.state) ||
               !RelayStateFile::sameComputer(read.state.computador, computer);
    };
    return launch;
}

QString BrowserLaunch::defaultProgram() {
    return BrowserPlatform::defaultProgram();
}

QStringList BrowserLaunch::arguments() const {
    QStringList args;
    if (!headful)
        args << QStringLiteral("--headless=new");
    // Commands and answers over descriptors 3 and 4; no debugging port that any local user could
    // reach.
    args << QStringLiteral("--remote-debugging-pipe");
    if (!userDataDir.isEmpty())
        args << QStringLiteral("--user-data-dir=") + userDataDir;
    if (!cacheDir.isEmpty())
        args << QStringLiteral("--disk-cache-dir=") + cacheDir;
    if (!userAgent.isEmpty())
        args << QStringLiteral("--user-agent=") + userAgent;
    if (noSandbox)
        args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("--window-size=%1,%2").arg(windowSize.width()).arg(windowSize.height());

    args << QStringLiteral("--no-first-run") << QStringLiteral("--no-default-browser-check")
         << QStringLiteral("--hide-crash-restore-bubble") << QStringLiteral("--disable-hang-monitor");
    // The page runs all day in the background: its timers and renderer keep full speed.
    args << QStringLiteral("--disable-background-timer-throttling")
         << QStringLiteral("--disable-renderer-backgrounding")
         << QStringLiteral("--disable-backgrounding-occluded-windows");
    args << QStringLiteral("--mute-audio") << QStringLiteral("--password-store=basic")
         << QStringLiteral("--disable-blink-features=AutomationControlled");
    // Nothing goes out but what the page asks for.
    args << QStringLiteral("--disable-background-networking") << QStringLiteral("--disable-component-update")
         << QStringLiteral("--disable-sync") << QStringLiteral("--disable-default-apps")
         << QStringLiteral("--disable-extensions")
         << QStringLiteral("--disable-client-side-phishing-detection")
         << QStringLiteral("--disable-domain-reliability") << QStringLiteral("--disable-breakpad")
         << QStringLiteral("--no-pings") << QStringLiteral("--metrics-recording-only")
         << QStringLiteral("--safebrowsing-disable-auto-update");

    QStringList features = kDisabledFeatures;
    for (const QString& extra : extraArguments) {
        if (extra.startsWith(kDisableFeatures)) {
            for (const QString& f : extra.mid(kDisableFeatures.size()).split(u',', Qt::SkipEmptyParts)) {
                if (!features.contains(f))
                    features << f;
            }
        } else if (extra == QLatin1String("--enable-automation") ||
                   extra.startsWith(QLatin1String("--remote-debugging-port"))) {
            // The page would see an automated browser; a port would let any local user in.
            continue;
        } else if (!args.contains(extra)) {
            args << extra;
        }
    }
    args << kDisableFeatures + features.join(u',');
    // Its first tab opens empty (else the new-tab page loads).
    args << QStringLiteral("about:blank");
    return args;
}

bool BrowserLaunch::removeStaleProfileLock() const {
    if (userDataDir.isEmpty())
        return false;
    return BrowserPlatform::removeStaleProfileLock(userDataDir, program, leaseLapsed);
}
