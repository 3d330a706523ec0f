#pragma once

#include "relay/engine/TCEFConfig.h"

#include <memory>

class QWebEngineProfile;

// The versions of the browser runtime this program runs on, for the settings file.
TCEFConfig::RuntimeVersions browserRuntimeVersions();

// The one browser profile, with the cache and storage folders of the runtime settings and the user
// agent of "enderecos.ini". Needs the
// application object; null while the runtime is not ready, so that the runtime is never started
// without the switches and the sandbox rule in place.
std::unique_ptr<QWebEngineProfile> createBrowserProfile(const TCEFConfig& config);
