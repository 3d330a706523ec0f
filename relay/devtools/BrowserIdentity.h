#pragma once

#include <QString>

// The user agent the relay's browser shows: the browser's real one, which only says that it runs
// without a window ("HeadlessChrome"), written as the plain browser's ("Chrome"), so that pages
// serve what this engine can run. The real one is learnt from the browser once and kept in the
// profile folder with the program's size and time stamp, so that a new browser version is asked
// again.
namespace BrowserIdentity {

// `browserUserAgent` (Browser.getVersion's "userAgent") with "HeadlessChrome" written as "Chrome".
QString pageUserAgent(const QString& browserUserAgent);

// The file in the profile folder that keeps the learnt user agent.
QString cacheFile(const QString& userDataDir);

// The kept user agent for `program`; empty when none is kept or the program changed since.
QString cached(const QString& cacheFile, const QString& program);
// Keeps `userAgent` for `program`.
bool store(const QString& cacheFile, const QString& program, const QString& userAgent);

} // namespace BrowserIdentity
