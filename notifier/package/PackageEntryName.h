#pragma once

#include <QString>
#include <QStringView>

// Whether a name read from the relay package may be written below the program folder: it must stay
// inside it whatever system reads it, so an absolute name ("/etc/x", "\x"), a drive letter ("C:x"),
// a ".." element (with "/" or "\" as the separator) or an empty name is refused. Returns empty
// text for a safe name, else why it was refused.
QString refusedEntryName(QStringView name);
