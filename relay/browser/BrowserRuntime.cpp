/*
 * Reports the browser runtime's versions and builds its single browser profile. The profile takes
 * its cache and storage folders from the runtime settings and its user agent from the program
 * folder's addresses.
 */
#include "relay/browser/BrowserRuntime.h"

#include "common/platform/Addresses.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

TCEFConfig::RuntimeVersions browserRuntimeVersions() {
    return {QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion())};
}

std::unique_ptr<QWebEngineProfile> createBrowserProfile(const TCEFConfig& config) {
    // A null result means the settings were not initialised or no application object exists.
    if (!config.Initialized() || !QCoreApplication::instance())
        return nullptr;
    auto profile = std::make_unique<QWebEngineProfile>(TCEFConfig::profileName());
    profile->setCachePath(config.runtime().cache);
    profile->setPersistentStoragePath(config.runtime().userDataPath);
    profile->setHttpUserAgent(Addresses(config.programFolder()).userAgent());
    return profile;
}
