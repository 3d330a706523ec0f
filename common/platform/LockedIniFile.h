#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// An INI file that several programs rewrite, on one computer or on several that share its folder:
// the notifier's settings file, which the settings dialog, the tray's sound item and every SMS send
// (which reserves its message numbers there) rewrite whole. Each rewrite reads the file, changes
// it and writes it back while it holds the lock file "<name>.lock" beside it, so that no writer
// puts back a value that another writer changed after it read the file. Reading needs no lock: a
// rewrite replaces the file whole, so a reader sees it before or after.
namespace LockedIniFile {

// How long a writer waits for another one to finish: a rewrite holds the lock for one read and one
// write of a small file, and a lock left by a program that died is taken over.
constexpr int kLockWaitMs = 3000;

QString lockPath(const QString& path);

// IniFile::update under the lock: false, with the reason in `error` when given, when the lock
// cannot be taken or the file cannot be read or written; nothing is written then. An exception
// from `edit` leaves the file untouched and reaches the caller.
bool update(const QString& path, const std::function<void(QStringList& lines)>& edit,
            QString* error = nullptr);

// One key, as IniFile::write, under the lock.
bool write(const QString& path, const QString& section, const QString& key, const QString& value,
           QString* error = nullptr);

} // namespace LockedIniFile
