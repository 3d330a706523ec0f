#pragma once

#include <QString>

// The user's own place for temporary files, without a trailing "/". Several users share a
// computer: a file written here can never be in the way of another user's file of the same name,
// nor be replaced by someone else. It is the session's runtime folder ($XDG_RUNTIME_DIR) when that
// is a folder of this user's closed to everyone else; otherwise a folder "qorva-" + user id below
// the system's temporary folder, created for this user alone (mode 0700). Empty text when neither
// can be had safely (that folder belongs to someone else or is not a plain folder).
QString userTempFolder();
