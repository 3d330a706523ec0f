#pragma once

#include <QString>

// Creates the folder `path`: the last level alone first, then, when that fails, the whole path.
// A folder that is already there counts as made. Returns an empty text on success, otherwise the
// system's reason for refusing (in the user's language where the system has one).
QString makeFolder(const QString& path);
