#pragma once

#include <QString>

// Moves `from` to `to` in one step and never over an existing file, as the Windows move does: false
// when `to` exists or the move fails. Within one file system a kill at any moment leaves the file
// under one of its two names, never under none.
bool moveFileNoReplace(const QString& from, const QString& to);
