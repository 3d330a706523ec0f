#pragma once

#include <QString>

// The running message number "IDSMS" of section "SMS" in the settings file. The ids of a send are
// reserved before anything is posted, under the lock that every rewrite of the settings file takes
// (LockedIniFile), so that two notifiers of one installation never hand out the same id, a save of
// the settings never writes an older number back, and a send that could not record its ids never
// goes out.
namespace SmsIds {

// Reads "IDSMS", raises it by `count` and writes it back, all under the lock, and returns the first
// id of the reservation (the stored number plus one); a count of 0 only reads. Throws the
// conversion's error when the stored value is not a number, and UserError naming the file and the
// reason when the lock cannot be taken or the number cannot be written.
qint64 reserve(const QString& settingsPath, int count);

} // namespace SmsIds
