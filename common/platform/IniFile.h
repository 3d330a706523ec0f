#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// A settings file read and written key by key, as the Windows profile functions do: section and
// key names compared without regard to case, values with surrounding blanks removed and then one
// pair of surrounding double quotes, a missing file, section or key read as empty text; writing
// keeps every other line as it was and creates whatever is missing, and never touches a file that
// exists but cannot be read. The file is Windows-1252 with CR LF line ends; a file that starts with
// a byte-order mark is read and written back in its own encoding.
class IniFile {
public:
    // The value of `key` in `section`, or empty text.
    static QString read(const QString& path, const QString& section, const QString& key);

    // Writes `value` under `section`/`key`; false when the file cannot be read or written, with the
    // reason in `error` when given.
    static bool write(const QString& path, const QString& section, const QString& key, const QString& value,
                      QString* error = nullptr);

    // Reads the file once, lets `edit` change its lines (setValueIn) and writes them back once,
    // through a temporary file that replaces the old one only when complete: either every change
    // lands or none. False when the file cannot be read or written, with the reason in `error`; an
    // exception from `edit` leaves the file untouched and reaches the caller.
    static bool update(const QString& path, const std::function<void(QStringList& lines)>& edit,
                       QString* error = nullptr);

    // The same rules over a text already in memory, for callers that read several keys at once.
    static QString valueIn(const QStringList& lines, const QString& section, const QString& key);
    // Whether `key` stands in `section`, even with an empty value.
    static bool hasKeyIn(const QStringList& lines, const QString& section, const QString& key);
    static void setValueIn(QStringList& lines, const QString& section, const QString& key,
                           const QString& value);

    static QStringList readLines(const QString& path);
    // The same, telling a file that exists but cannot be read (reason in `error`) from a missing one
    // (no lines, no error).
    static QStringList readLines(const QString& path, QString& error);
};
