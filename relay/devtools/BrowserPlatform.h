#pragma once

#include <QString>

#include <functional>

// The few facts about this system that the browser's launch needs.
namespace BrowserPlatform {

// The browser the relay drives when "Navegador" names none.
QString defaultProgram();

// The browser's sandbox refuses to run for the super-user.
bool runningAsRoot();

// Removes the profile lock in `userDataDir` once its holder is gone; true when something was
// removed. A holder on this computer is gone when no live process of its id is a browser (the
// browser family, `program` itself, or a program started on `userDataDir`); a holder on another
// computer when `leaseLapsed` says so of that computer (never when it is not given).
bool removeStaleProfileLock(const QString& userDataDir, const QString& program,
                            const std::function<bool(const QString& computer)>& leaseLapsed);

} // namespace BrowserPlatform
