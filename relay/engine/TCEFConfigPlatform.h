#pragma once

#include <QString>

// The few facts about the running process that the runtime configuration needs.
namespace TCEFConfigPlatform {

// The full file name of the running program; usable before any application object exists.
QString runningProgramFile();

// Chromium's sandbox refuses to run for the super-user, so the runtime must be told to go
// without it there.
bool runningAsRoot();

} // namespace TCEFConfigPlatform
