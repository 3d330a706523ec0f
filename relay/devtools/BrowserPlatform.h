#pragma once

#include <QString>

// The few facts about this system that the browser's launch needs.
namespace BrowserPlatform {

// The browser the relay drives when "Navegador" names none.
QString defaultProgram();

// The browser's sandbox refuses to run for the super-user.
bool runningAsRoot();

// Removes the profile lock in `userDataDir` unless a running copy of `program` on this computer
// holds it; true when something was removed.
bool removeStaleProfileLock(const QString& userDataDir, const QString& program);

} // namespace BrowserPlatform
